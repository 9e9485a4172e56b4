/*
 * Reads files and directories from a disc, given as an image or a drive's device node, through one
 * SCSI-style interface. DiscSession::open attaches the disc to a private drive and selects its
 * address; open_disc_file and list_disc then work through that selection. An opened file takes the
 * session with it, so the drive stays attached as long as the reader lives.
 */
#include "cli/disc_input.h"

#include <algorithm>
#include <vector>

#include "platform/cdrom/drive_table.h"
#include "reelix/engine/raw_cd_file.h"

namespace psx::cli {

namespace cd = platform::cdrom;

namespace {
constexpr std::uint8_t kDiscDrive = 25;  // Z:, out of the way of the user's own table
}

// `drives` may point to `system`, so it is declared second and destroyed first. The struct lives
// on the heap, which keeps both addresses fixed when the session is moved.
struct DiscSession::Drives {
  cd::SgSystem system = cd::SgSystem::linux_system();
  std::unique_ptr<cd::SystemDrives> drives;
};

// Defined here because Drives is complete only in this file, and its unique_ptr needs the full
// type to delete it.
DiscSession::~DiscSession() = default;

// `out` is set only on success; after an error it is unchanged and the half-built session is gone.
std::optional<std::string> DiscSession::open(const std::string& source, std::unique_ptr<DiscSession>& out) {
  auto session = std::unique_ptr<DiscSession>(new DiscSession);
  session->drives_ = std::make_unique<Drives>();
  Drives& d = *session->drives_;
  if (cd::DriveTable::names_device(source)) {
    cd::DriveTable table;
    table.set(kDiscDrive, source);
    d.drives = std::make_unique<cd::SystemDrives>(table, &d.system);
    if (!d.drives->address_of(kDiscDrive)) {
      std::string why = d.drives->problems().empty() ? "no CD-ROM drive there" : d.drives->problems().front();
      return source + ": " + why;
    }
  } else {
    d.drives = std::make_unique<cd::SystemDrives>(cd::DriveTable{}, nullptr);
    std::string error;
    // The reason may already begin with the source name, in which case it is not put in front a
    // second time.
    if (!d.drives->insert_image_file(kDiscDrive, source, &error))
      return error.rfind(source, 0) == 0 ? error : source + ": " + error;
  }
  // Both branches have returned by now if the disc could not be attached, so the address is there
  // to take.
  const cd::ScsiAddress address = *d.drives->address_of(kDiscDrive);
  session->aspi_ = std::make_unique<reelix::AspiSelection>(&d.drives->manager());
  reelix::AspiSelection& aspi = *session->aspi_;
  aspi.host_adapter = address.host_adapter;
  aspi.target = address.target;
  aspi.lun = address.lun;
  aspi.raw_mode = 1;  // READ CD: drives made since the late 1990s take it
  out = std::move(session);
  return std::nullopt;
}

namespace {

// Reads ahead in bursts, as the players do, so that a drive is not asked sector by sector.
class DiscFileReader : public StreamReader {
 public:
  static constexpr std::uint32_t kBurst = 27;

  // The buffer is sized once for a full burst: 27 raw sectors, 63504 bytes. The file works on the
  // session's selection, hence session_ is declared first and destroyed last.
  DiscFileReader(std::unique_ptr<DiscSession> session, std::unique_ptr<reelix::RawCdFile> file)
      : session_(std::move(session)), file_(std::move(file)), burst_(kBurst * kRawSectorSize) {}
  ~DiscFileReader() override { file_->close(); }

  std::uint64_t sector_count() const override { return file_->size(); }
  std::string form_text() const override { return "disc file (raw sectors)"; }

  // Serves sectors from the buffered range and refills it, starting at `index`, when the sector
  // lies outside. Reading 30 loads 30 to 56; 40 is then copied from offset 10 * 2352 = 23520, and
  // 57 starts a new burst. Near the end the burst is cut: in a file of 40 sectors, 30 loads ten.
  bool read(std::uint64_t index, RawSector& out) override {
    if (index >= file_->size()) return false;
    if (index < first_ || index >= first_ + count_) {
      const auto at = static_cast<std::uint32_t>(index);
      const std::uint32_t n = std::min<std::uint32_t>(kBurst, file_->size() - at);
      // The range is emptied before the buffer is touched, so a failed read cannot leave old
      // numbers over new or partial data.
      count_ = 0;
      if (!file_->seek(at) || file_->read(burst_, n) != n) return false;
      first_ = index;
      count_ = n;
    }
    const auto offset = static_cast<std::size_t>(index - first_) * kRawSectorSize;
    std::copy_n(burst_.begin() + static_cast<long>(offset), kRawSectorSize, out.bytes.begin());
    return true;
  }

 private:
  std::unique_ptr<DiscSession> session_;
  std::unique_ptr<reelix::RawCdFile> file_;
  std::vector<std::uint8_t> burst_;
  std::uint64_t first_ = 0;
  std::uint64_t count_ = 0;
};

}  // namespace

// Only a semicolon in the last part is a version: "A.STR;1" gives "A.STR", while "DIR;1/A.STR"
// stays as it is.
std::string without_version(const std::string& path) {
  const auto semi = path.rfind(';');
  if (semi == std::string::npos || path.find_first_of("/\\", semi) != std::string::npos) return path;
  return path.substr(0, semi);
}

std::optional<std::string> open_disc_file(const std::string& disc, const std::string& path,
                                          std::unique_ptr<StreamReader>& out) {
  std::unique_ptr<DiscSession> session;
  if (auto err = DiscSession::open(disc, session)) return err;
  auto file = std::make_unique<reelix::RawCdFile>(session->aspi());
  if (!file->open(without_version(path)))
    return disc + ": " + path + ": no such file on the disc (or the disc cannot be read)";
  if (file->size() == 0) return disc + ": " + path + ": the file is empty";
  out = std::make_unique<DiscFileReader>(std::move(session), std::move(file));
  return std::nullopt;
}

// Entries may be in `out` even when an error is returned, and the message then says that the
// listing stops there.
std::optional<std::string> list_disc(const std::string& disc, std::vector<reelix::RawCdEntry>& out) {
  std::unique_ptr<DiscSession> session;
  if (auto err = DiscSession::open(disc, session)) return err;
  if (!reelix::list_raw_cd(session->aspi(), out))
    return disc + ": the disc's directory cannot be read" +
           (out.empty() ? std::string() : " (listing stops there)");
  return std::nullopt;
}

}  // namespace psx::cli
