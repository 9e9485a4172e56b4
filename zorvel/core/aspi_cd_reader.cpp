/*
 * Finds a file on a disc with SCSI commands and then hands out its sectors one at a time. open()
 * binds the manager if needed, tries the CD-ROM devices in table order and keeps the extent of the
 * first match; read_next_sector() then fills buffer_, which copy() and write_sector_to() read
 * from. Commands go through execute(), which turns time-outs and bad statuses into false. The
 * drive's block length and block_mode_ have to agree, since the flag picks the read command. A
 * failed open drops the binding, so the next one scans the adapters again.
 */
#include "zorvel/core/aspi_cd_reader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "formats/iso9660.h"

namespace psx::zorvel {

namespace cdrom = platform::cdrom;

namespace {

constexpr std::uint8_t kAspiCompleted = 1;
constexpr std::uint32_t kBlockBytes = iso9660::kSectorSize;
constexpr std::size_t kMinRecordLength = iso9660::kRecordFixedSize + 1;  // and a name of at least one

// Zorvel's READ(10) goes out in a 12-byte block whose byte 9 is READ CD's field byte: the
// user data for file-system reads, 0 in block mode.
cdrom::Cdb read10_of_zorvel(std::uint32_t lba, std::uint8_t byte9) {
  cdrom::Cdb c = cdrom::read10(lba, 1);
  c.length = 12;
  c.bytes[9] = byte9;
  return c;
}

// Upper-cased path components after an optional drive and one leading separator.
std::vector<std::string> components_of(std::string_view path) {
  // "d:\movie\a.str" loses "d:" and the first backslash and gives MOVIE and A.STR. An empty path
  // still gives one empty component, so the result has at least one element.
  if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
  if (!path.empty() && (path[0] == '\\' || path[0] == '/')) path.remove_prefix(1);
  std::vector<std::string> out;
  for (;;) {
    const std::size_t end = path.find_first_of("\\/");
    std::string c(path.substr(0, end));
    for (char& ch : c)
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    out.push_back(std::move(c));
    if (end == std::string_view::npos) return out;
    path.remove_prefix(end + 1);
  }
}

}  // namespace

AspiCdReader::AspiCdReader(Binder binder, AspiTimings timings)
    : binder_(std::move(binder)), timings_(timings) {}

// The block length is restored first because the command needs the manager, which unbind() clears.
AspiCdReader::~AspiCdReader() {
  if (chosen_) set_block_length(*chosen_, false);
  unbind();
}

bool AspiCdReader::bind() {
  if (bound()) return true;
  manager_ = binder_ ? binder_() : nullptr;
  if (manager_ == nullptr) return false;
  // The low byte is the adapter count and the next one the status: 0x0102 means completed, with
  // two adapters.
  const std::uint32_t info = manager_->support_info().packed();
  if (((info >> 8) & 0xFF) != kAspiCompleted) {
    unbind();
    return false;
  }
  // From here bound() is true, even with a count of zero; the device table is then empty and
  // open() fails and unbinds.
  host_adapter_count_ = static_cast<int>(info & 0xFF);
  devices_.clear();
  for (int h = 0; h < host_adapter_count_; ++h) {
    const auto adapter = static_cast<std::uint8_t>(h);
    const cdrom::HostAdapterInquiry hai = manager_->host_adapter_inquiry(adapter);
    if (hai.status != cdrom::RequestStatus::completed) continue;
    for (std::uint8_t target = 0; target < 8; ++target) {
      // This id is the adapter's own on the bus, so no inquiry goes to it.
      if (target == hai.info.scsi_id) continue;
      for (std::uint8_t lun = 0; lun < 8; ++lun) {
        const cdrom::ScsiAddress device{adapter, target, lun};
        // The size is tested first, so a full table sends no further inquiries.
        if (devices_.size() < kMaxDevices && inquiry_is_cdrom(device)) devices_.push_back(device);
      }
    }
  }
  return true;
}

// The manager is only forgotten, not deleted. The count of -1 is what makes bound() false and lets
// bind() scan again.
void AspiCdReader::unbind() {
  manager_ = nullptr;
  host_adapter_count_ = -1;
  devices_.clear();
  chosen_.reset();
}

bool AspiCdReader::execute(cdrom::ScsiAddress device, const cdrom::Cdb& cdb, cdrom::DataDirection direction,
                           std::span<std::uint8_t> data, bool transfer) {
  if (manager_ == nullptr) return false;
  cdrom::ScsiRequest request;
  request.address = device;
  request.set_cdb(cdb);
  request.direction = direction;
  request.data = data;
  request.sense = sense_;
  cdrom::CommandHandle handle = manager_->send(request);
  // Only a request still pending after the wait is given up. It is aborted before returning
  // because the data area belongs to the caller and can be a local array, as in
  // inquiry_is_cdrom().
  if (handle.status() == cdrom::RequestStatus::pending &&
      handle.wait(timings_.request_wait) == cdrom::RequestStatus::pending) {
    handle.abort();
    return false;
  }
  const cdrom::ScsiResult result = handle.result();
  if (result.status != cdrom::RequestStatus::completed) return false;
  // Without `transfer`, completion alone is enough and the host and target statuses are ignored;
  // the inquiry then judges the answer itself.
  return !transfer || (result.host_status == 0 && result.target_status == 0);
}

bool AspiCdReader::inquiry_is_cdrom(cdrom::ScsiAddress device) {
  // Zeroed beforehand, so bytes the device leaves out read as zero. The mask below keeps the
  // device type and drops the qualifier in the top three bits.
  std::array<std::uint8_t, 128> answer{};
  return execute(device, cdrom::inquiry(static_cast<std::uint8_t>(answer.size())), cdrom::DataDirection::in,
                 answer, false) &&
         (answer[0] & 0x1F) == cdrom::kPeripheralCdRom;
}

bool AspiCdReader::unit_ready(cdrom::ScsiAddress device) {
  return execute(device, cdrom::test_unit_ready(), cdrom::DataDirection::none, {}, true);
}

// MODE SELECT(6) with one block descriptor: density 2 with 2336-byte blocks, or density 0
// with 2048-byte blocks.
bool AspiCdReader::set_block_length(cdrom::ScsiAddress device, bool raw) {
  cdrom::ModeSelectList list = raw ? cdrom::block_descriptor_list(0x02, kSectorImageSize)
                                   : cdrom::block_descriptor_list(0x00, kBlockBytes);
  return execute(device, cdrom::mode_select6(static_cast<std::uint8_t>(list.size())),
                 cdrom::DataDirection::out, list, true);
}

bool AspiCdReader::read_2048(cdrom::ScsiAddress device, std::uint32_t lba,
                             std::span<std::uint8_t, 2048> out) {
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    if (execute(device, read10_of_zorvel(lba, cdrom::read_cd_fields::kUserData), cdrom::DataDirection::in,
                out, true))
      return true;
  }
  return false;
}

// The caller must have checked chosen_, which is dereferenced here. Each attempt overwrites
// buffer_, so a failed read does not keep the previous sector.
bool AspiCdReader::read_stream_sector(std::uint32_t lba) {
  const std::span<std::uint8_t> image(buffer_.data(), kSectorImageSize);
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    // A Form 1 sector brings fewer bytes than the image holds; the rest stays zero.
    std::fill(image.begin(), image.end(), std::uint8_t{0});
    const cdrom::Cdb command = block_mode_
                                   ? read10_of_zorvel(lba, 0)
                                   : cdrom::read_cd(lba, 1, cdrom::read_cd_fields::kSubheaderAndUserData);
    const bool ok = execute(*chosen_, command, cdrom::DataDirection::in, image, true);
    if (ok) return true;
  }
  return false;
}

int AspiCdReader::open(std::string_view path) {
  if (!bind()) return -1;
  chosen_.reset();
  for (const cdrom::ScsiAddress& device : devices_) {
    if (!unit_ready(device)) continue;
    if (const auto file = look_up(device, path)) {
      chosen_ = device;
      start_ = file->extent;
      // The directory counts a file in 2048-byte blocks although each read brings a larger image:
      // a size of 20480 is 10 sectors.
      total_ = file->size / kBlockBytes;
      current_ = start_;
      remaining_ = total_;
      return 0;
    }
  }
  // start_ and total_ keep their old values after a failure, but the cleared chosen_ makes
  // read_next_sector() return 0.
  unbind();
  return -1;
}

std::optional<AspiCdReader::Located> AspiCdReader::look_up(cdrom::ScsiAddress device, std::string_view path) {
  // An earlier file may have left the drive on 2336-byte blocks, while the reads below expect 2048
  // bytes; the flag is cleared to match.
  set_block_length(device, false);
  block_mode_ = false;
  std::array<std::uint8_t, iso9660::kSectorSize> pvd{};
  if (!read_2048(device, iso9660::kPrimaryVolumeDescriptorLba, pvd)) return std::nullopt;
  const iso9660::DirectoryRecord root = iso9660::root_directory_record(pvd);
  Located at{root.extent_be, root.data_length_be};
  const std::vector<std::string> parts = components_of(path);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // The limit applies before the version suffix is added: ABCDEFGH.STR, with 12 characters, just
    // fits.
    if (parts[i].size() > kLongestComponent) return std::nullopt;
    const bool last = i + 1 == parts.size();
    // Only the file itself carries a version: MOVIE\A.STR is searched as MOVIE, then as A.STR;1
    // within it.
    const auto found = find_in_directory(device, at, last ? parts[i] + ";1" : parts[i]);
    if (!found) return std::nullopt;
    at = *found;
  }
  return at;
}

std::optional<AspiCdReader::Located> AspiCdReader::find_in_directory(cdrom::ScsiAddress device,
                                                                     Located directory,
                                                                     std::string_view name) {
  std::optional<Located> found;
  const auto read = [&](std::uint32_t lba, std::span<std::uint8_t, iso9660::kSectorSize> out) {
    return read_2048(device, lba, out);
  };
  // A zero length ends the sector; so does a record that cannot hold its own fields and a
  // name. One whose name runs past it is passed over. Zorvel reads the big-endian copies.
  iso9660::walk_directory(directory.extent, directory.size / kBlockBytes, read,
                          [&](const iso9660::ParsedRecord& p) {
                            if (p.record.length < kMinRecordLength) return iso9660::Step::next_sector;
                            if (p.status != iso9660::RecordStatus::ok || p.record.name != name)
                              return iso9660::Step::next;
                            found = Located{p.record.extent_be, p.record.data_length_be};
                            return iso9660::Step::stop;
                          });
  return found;
}

int AspiCdReader::read_next_sector(std::span<std::uint8_t, 8> header) {
  if (remaining_ == 0 || !chosen_) return 0;
  if (!read_stream_sector(current_)) {
    // The fallback comes after all attempts have failed. block_mode_ is set only once the drive
    // has accepted the new length, and it stays set, so later sectors start with READ(10).
    if (!set_block_length(*chosen_, true)) return 0;
    block_mode_ = true;
    if (!read_stream_sector(current_)) return 0;
  }
  // The position moves only after a successful read, so calling again after a failure retries the
  // same sector.
  ++current_;
  --remaining_;
  std::memcpy(header.data(), buffer_.data(), header.size());
  return 1;
}

int AspiCdReader::seek(std::uint32_t n) {
  // n equal to the total is accepted and leaves nothing to read. A refused seek keeps the old
  // position, and no command is sent either way.
  if (n > total_) return -1;
  current_ = start_ + n;
  remaining_ = total_ - n;
  return 0;
}

void AspiCdReader::copy(std::span<std::uint8_t> destination, std::size_t offset) const {
  // The comparison keeps the unsigned subtraction from wrapping. With offset 2000 and a 400-byte
  // destination, 336 bytes are copied and 64 zeroed.
  const std::size_t available = offset < kSectorImageSize ? kSectorImageSize - offset : 0;
  const std::size_t n = std::min(available, destination.size());
  if (n > 0) std::memcpy(destination.data(), buffer_.data() + offset, n);
  std::fill(destination.begin() + static_cast<std::ptrdiff_t>(n), destination.end(), std::uint8_t{0});
}

bool AspiCdReader::write_sector_to(std::FILE* file) const {
  return file != nullptr && std::fwrite(buffer_.data(), 1, kSectorImageSize, file) == kSectorImageSize;
}

void AspiCdReader::restore_block_size() {
  // Does nothing unless the fallback was used; afterwards the next stream read tries READ CD first
  // again.
  if (!block_mode_ || !chosen_) return;
  set_block_length(*chosen_, false);
  block_mode_ = false;
}

}  // namespace psx::zorvel
