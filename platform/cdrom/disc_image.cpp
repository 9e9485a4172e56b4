/*
 * Presents image files as one run of raw sectors. The open functions check sizes, then describe
 * the disc as a list of extents, each mapping consecutive LBAs to a place in a file or to a gap,
 * plus a track table. LayoutImage takes both along with the open files; read_raw() looks up the
 * extent for an LBA, reads what is stored and makes up the missing parts. Its members do not
 * change after construction, which together with positional reads lets threads share it.
 */
#include "platform/cdrom/disc_image.h"

#include "formats/sector_ecc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace psx::platform::cdrom {

namespace {

constexpr std::array<std::uint8_t, 12> kSync = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr std::uint8_t kSubmodeForm2 = 0x20;
constexpr std::uint32_t kLeadInSectors = 150;  // LBA 0 is MSF 00:02:00

// 74 becomes 7 * 16 + 4 = 0x74. Two digits hold at most 99, so callers reduce the value first.
std::uint8_t bcd(std::uint32_t v) { return static_cast<std::uint8_t>((v / 10) * 16 + v % 10); }

// An open image file; reads are positional so several threads may share it.
class ImageFile {
 public:
  ImageFile(int fd, std::uint64_t size, std::filesystem::path path)
      : fd_(fd), size_(size), path_(std::move(path)) {}
  // The object owns the descriptor, so a copy would close it twice.
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;
  ~ImageFile() { ::close(fd_); }

  static std::unique_ptr<ImageFile> open(const std::filesystem::path& path, std::string& error) {
    // Not waiting on a FIFO named by a CUE sheet: the check below refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      error = path.string() + ": " + std::strerror(errno);
      return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      error = path.string() + ": not a regular file";
      return nullptr;
    }
    return std::make_unique<ImageFile>(fd, static_cast<std::uint64_t>(st.st_size), path);
  }

  std::uint64_t size() const { return size_; }
  const std::filesystem::path& path() const { return path_; }

  bool read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
    std::size_t done = 0;
    // pread() may return fewer bytes than asked for, so the loop goes on from where it stopped;
    // success means that out is full.
    while (done < out.size()) {
      const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;  // error, or the file shrank since it was opened
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
  std::uint64_t size_;
  std::filesystem::path path_;
};

// A run of consecutive LBAs stored the same way (or not stored: a gap).
struct Extent {
  std::uint32_t first_lba = 0;
  std::uint32_t count = 0;
  TrackMode mode = TrackMode::mode1;
  // Borrowed from the LayoutImage's files_, so an extent must not outlive it.
  const ImageFile* file = nullptr;  // null for a gap
  std::uint64_t offset = 0;         // byte offset of first_lba in the file
  std::uint16_t sector_size = 2352;
};

class LayoutImage final : public DiscImage {
 public:
  LayoutImage(std::vector<std::unique_ptr<ImageFile>> files, std::vector<Extent> extents,
              std::vector<TrackInfo> tracks, std::string description)
      : files_(std::move(files)),
        extents_(std::move(extents)),
        tracks_(std::move(tracks)),
        description_(std::move(description)) {
    for (const Extent& e : extents_) sectors_ = std::max(sectors_, e.first_lba + e.count);
  }

  std::uint32_t sector_count() const override { return sectors_; }
  const std::vector<TrackInfo>& tracks() const override { return tracks_; }
  std::string description() const override { return description_; }

  // Asks the extents, not the track table: a sector in a track's pregap or INDEX 00 part gets that
  // track's own mode, where the base class would still give the previous track's, since
  // TrackInfo::start is INDEX 01.
  TrackMode mode_at(std::uint32_t lba) const override {
    const Extent* e = find(lba);
    return e ? e->mode : TrackMode::mode1;
  }

  ReadStatus read_raw(std::uint32_t lba, std::span<std::uint8_t, kRawSector> out) const override {
    const Extent* e = find(lba);
    if (!e) return ReadStatus::out_of_range;
    // Widened before the multiplication because byte offsets outgrow 32 bits: 2000000 * 2352 is
    // 4704000000.
    const std::uint64_t offset = e->offset + std::uint64_t{lba - e->first_lba} * e->sector_size;
    if (e->mode == TrackMode::audio) {
      if (!e->file) {
        std::fill(out.begin(), out.end(), std::uint8_t{0});
        return ReadStatus::ok;
      }
      return e->file->read_at(offset, out) ? ReadStatus::ok : ReadStatus::read_error;
    }
    const std::uint8_t mode_byte = e->mode == TrackMode::mode1 ? 1 : 2;
    if (!e->file) {
      std::fill(out.begin(), out.end(), std::uint8_t{0});
      // The fill must come first, or it would wipe the address written here.
      write_sector_address(lba, mode_byte, out);
      return ReadStatus::ok;
    }
    switch (e->sector_size) {
      case 2352: return e->file->read_at(offset, out) ? ReadStatus::ok : ReadStatus::read_error;
      case 2336:
        // Stored from the subheader on; sync and header are ours to make.
        if (!e->file->read_at(offset, out.subspan(16))) return ReadStatus::read_error;
        write_sector_address(lba, mode_byte, out);
        return ReadStatus::ok;
      // Only 2048 is left, which the CUE mode table and open_iso_image() pair with Mode 1 alone.
      default: {
        std::array<std::uint8_t, 2048> data{};
        if (!e->file->read_at(offset, data)) return ReadStatus::read_error;
        synthesise_mode1_sector(lba, data, out);
        return ReadStatus::ok;
      }
    }
  }

 private:
  const Extent* find(std::uint32_t lba) const {
    // Finds the first extent that begins after lba, so the one before it is the only candidate.
    // With extents at 0 (150 sectors) and 150 (1000 sectors), LBA 200 steps back to the second,
    // and 200 - 150 = 50 < 1000 accepts it; LBA 1150 gives 1000 and is refused.
    auto it = std::upper_bound(extents_.begin(), extents_.end(), lba,
                               [](std::uint32_t v, const Extent& e) { return v < e.first_lba; });
    if (it == extents_.begin()) return nullptr;
    --it;
    return lba - it->first_lba < it->count ? &*it : nullptr;
  }

  std::vector<std::unique_ptr<ImageFile>> files_;
  std::vector<Extent> extents_;  // by first_lba, without overlaps
  std::vector<TrackInfo> tracks_;
  std::string description_;
  std::uint32_t sectors_ = 0;
};

// Keeps lba + kLeadInSectors, and an extent's first_lba + count, within 32 bits: the last LBA
// allowed plus 150 is 0xFFFFFFFE.
constexpr std::uint64_t kMaxSectors = 0xFFFFFFFFull - kLeadInSectors;

ImageResult single_track_image(const std::filesystem::path& path, std::uint16_t sector_size,
                               std::optional<TrackMode> mode) {
  std::string error;
  auto file = ImageFile::open(path, error);
  if (!file) return {nullptr, error};
  // The division drops an incomplete sector at the end of the file.
  const std::uint64_t sectors = file->size() / sector_size;
  if (sectors == 0) return {nullptr, path.string() + ": too short for one sector"};
  if (sectors > kMaxSectors) return {nullptr, path.string() + ": too large"};
  if (!mode) {
    // A bare BIN says its mode in the header of the volume descriptor sector (or sector 0).
    std::array<std::uint8_t, 16> head{};
    // Sector 16 exists only from 17 sectors up; a shorter file is judged by sector 0. Below, any
    // mode byte other than 1 counts as Mode 2.
    const std::uint64_t probe = sectors > 16 ? 16 : 0;
    if (!file->read_at(probe * sector_size, head)) return {nullptr, path.string() + ": cannot be read"};
    mode = head[15] == 1 ? TrackMode::mode1 : TrackMode::mode2;
  }
  const auto count = static_cast<std::uint32_t>(sectors);
  // The raw pointer is taken before the unique_ptr moves into files; the move leaves the ImageFile
  // itself in place, so the pointer stays valid.
  std::vector<Extent> extents{{0, count, *mode, file.get(), 0, sector_size}};
  std::vector<TrackInfo> tracks{{1, *mode, 0, count}};
  std::vector<std::unique_ptr<ImageFile>> files;
  files.push_back(std::move(file));
  return {std::make_unique<LayoutImage>(std::move(files), std::move(extents), std::move(tracks),
                                        path.string()),
          {}};
}

std::string lower_ascii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A FILE name of a CUE sheet as a path inside `folder`; empty when the name tries to leave it.
std::optional<std::filesystem::path> resolve_cue_file(std::string_view name,
                                                      const std::filesystem::path& folder) {
  std::string text(name);
  std::replace(text.begin(), text.end(), '\\', '/');
  // A leading slash or a colon as second character marks an absolute name. C:\discs\game.bin is
  // then reduced to game.bin, as each part replaces the one before.
  const bool absolute = !text.empty() && (text[0] == '/' || (text.size() > 1 && text[1] == ':'));
  std::filesystem::path relative;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    // Refused wherever it stands, so even a/../b fails, though it would end up inside the folder.
    if (part == "..") return std::nullopt;
    if (absolute) {
      relative = part;  // only the last component counts
    } else {
      relative /= part;
    }
  }
  if (relative.empty() || (absolute && relative.string().find(':') != std::string::npos)) {
    return std::nullopt;
  }
  std::filesystem::path full = folder / relative;
  std::error_code ec;
  if (std::filesystem::exists(full, ec)) return full;
  // Sheets written on Windows often differ from the file in letter case.
  const std::filesystem::path dir = full.parent_path();
  const std::string wanted = lower_ascii(full.filename().string());
  // Only the last component is matched without regard to case; the folders above it are used as
  // spelled. If the directory cannot be read, ec ends the loop.
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (lower_ascii(it->path().filename().string()) == wanted) return it->path();
  }
  return full;  // the open then reports it missing
}

}  // namespace

void write_sector_address(std::uint32_t lba, std::uint8_t mode, std::span<std::uint8_t, kRawSector> out) {
  std::copy(kSync.begin(), kSync.end(), out.begin());
  // LBA 16 becomes 166 frames, which is 00:02:16, stored as the bytes 0x00, 0x02, 0x16. Minutes
  // wrap at 100 because the field holds two BCD digits.
  const std::uint32_t msf = lba + kLeadInSectors;
  out[12] = bcd(msf / (75 * 60) % 100);
  out[13] = bcd(msf / 75 % 60);
  out[14] = bcd(msf % 75);
  out[15] = mode;
}

void synthesise_mode1_sector(std::uint32_t lba, std::span<const std::uint8_t, 2048> user_data,
                             std::span<std::uint8_t, kRawSector> out) {
  RawSector s;
  std::copy(user_data.begin(), user_data.end(), s.bytes.begin() + 16);
  finish_mode1_sector(s, lba);
  std::copy(s.bytes.begin(), s.bytes.end(), out.begin());
}

SectorKind sector_kind(TrackMode mode, std::span<const std::uint8_t, kRawSector> raw) {
  switch (mode) {
    case TrackMode::audio: return SectorKind::audio;
    case TrackMode::mode1: return SectorKind::mode1;
    case TrackMode::mode2: break;
  }
  // Byte 18 is the third subheader byte, after 12 bytes of sync, 4 of header and 2 of subheader.
  // Only Mode 2 gets here; in the other modes this byte is ordinary data.
  return (raw[18] & kSubmodeForm2) ? SectorKind::mode2_form2 : SectorKind::mode2_form1;
}

// Relies on tracks() being ordered by start, as the last track beginning at or before lba wins. An
// LBA before the first start gets the first track's mode.
TrackMode DiscImage::mode_at(std::uint32_t lba) const {
  const std::vector<TrackInfo>& t = tracks();
  TrackMode mode = t.empty() ? TrackMode::mode1 : t.front().mode;
  for (const TrackInfo& track : t) {
    if (track.start <= lba) mode = track.mode;
  }
  return mode;
}

ImageResult open_bin_image(const std::filesystem::path& path) {
  return single_track_image(path, 2352, std::nullopt);
}

ImageResult open_iso_image(const std::filesystem::path& path) {
  return single_track_image(path, 2048, TrackMode::mode1);
}

ImageResult open_cue_text(std::string_view cue_text, const std::filesystem::path& folder) {
  CueParseResult parsed = parse_cue_sheet(cue_text);
  if (!parsed.sheet) return {nullptr, parsed.error};
  std::vector<std::unique_ptr<ImageFile>> files;
  std::vector<Extent> extents;
  std::vector<TrackInfo> tracks;
  std::uint64_t lba = 0;
  // Callers pass first_lba as 0; it is filled in here from the running lba, so each extent begins
  // where the last ended, across files too. That gives find() its sorted list without overlaps.
  auto add = [&](Extent e) {
    if (e.count == 0) return;
    e.first_lba = static_cast<std::uint32_t>(lba);
    lba += e.count;
    extents.push_back(e);
  };
  for (const CueFile& cue_file : parsed.sheet->files) {
    const auto path = resolve_cue_file(cue_file.name, folder);
    if (!path) return {nullptr, "FILE \"" + cue_file.name + "\" lies outside the cue sheet's folder"};
    std::string error;
    auto file = ImageFile::open(*path, error);
    if (!file) return {nullptr, error};
    std::uint64_t byte = 0;  // where the current track's first stored sector lies
    const std::vector<CueTrack>& t = cue_file.tracks;
    for (std::size_t i = 0; i < t.size(); ++i) {
      const CueTrack& track = t[i];
      const std::uint32_t first = track.index0.value_or(track.index1);
      // Only the first track's position is worked out from its index. Later ones go on from the
      // running byte, since sector sizes may differ within a file: after 100 sectors of 2048 bytes
      // the next track lies at byte 204800, whatever its own size.
      if (i == 0) byte = std::uint64_t{first} * track.sector_size;
      std::uint64_t stored;  // sectors of this track held in the file
      if (i + 1 < t.size()) {
        // Cannot wrap below zero: the parser refuses a track that begins at or before the previous
        // INDEX 01, and first is never after that.
        stored = t[i + 1].index0.value_or(t[i + 1].index1) - first;
        if (byte + stored * track.sector_size > file->size()) {
          return {nullptr, path->string() + " is shorter than its track " + std::to_string(track.number)};
        }
      } else {
        // The last track takes what remains of the file, but has to reach its INDEX 01 sector:
        // with INDEX 00 at 1000 and INDEX 01 at 1150 that needs 151 sectors. Passing this test
        // also keeps the subtraction below from wrapping.
        if (byte + std::uint64_t{track.index1 - first + 1} * track.sector_size > file->size()) {
          return {nullptr, path->string() + " ends before track " + std::to_string(track.number)};
        }
        stored = (file->size() - byte) / track.sector_size;
      }
      // Tested before add() and the casts narrow lba and the counts to 32 bits.
      if (lba + track.pregap + stored + track.postgap > kMaxSectors) {
        return {nullptr, "the cue sheet describes more sectors than a disc can hold"};
      }
      add({0, track.pregap, track.mode, nullptr, 0, track.sector_size});
      // Has to sit between the two add() calls: lba is past the pregap now and stands at the
      // track's first stored sector. If that is LBA 1150 and INDEX 01 comes 150 sectors later,
      // start is 1300.
      const std::uint64_t start = lba + (track.index1 - first);
      add({0, static_cast<std::uint32_t>(stored), track.mode, file.get(), byte, track.sector_size});
      tracks.push_back({track.number, track.mode, static_cast<std::uint32_t>(start),
                        static_cast<std::uint32_t>(lba - start)});
      add({0, track.postgap, track.mode, nullptr, 0, track.sector_size});
      byte += stored * track.sector_size;
    }
    files.push_back(std::move(file));
  }
  // A track runs up to the next track's start, taking in the gaps between them.
  for (std::size_t i = 0; i + 1 < tracks.size(); ++i) {
    tracks[i].sector_count = tracks[i + 1].start - tracks[i].start;
  }
  return {std::make_unique<LayoutImage>(std::move(files), std::move(extents), std::move(tracks),
                                        folder.string()),
          {}};
}

ImageResult open_cue_image(const std::filesystem::path& cue_path) {
  std::string error;
  auto file = ImageFile::open(cue_path, error);
  if (!file) return {nullptr, error};
  // Checked before the text is allocated, so a huge file named .cue costs no memory.
  if (file->size() > kMaxCueSheetBytes) return {nullptr, cue_path.string() + ": the cue sheet is too large"};
  std::string text(static_cast<std::size_t>(file->size()), '\0');
  if (!file->read_at(0, {reinterpret_cast<std::uint8_t*>(text.data()), text.size()})) {
    return {nullptr, cue_path.string() + ": cannot be read"};
  }
  ImageResult result = open_cue_text(text, cue_path.parent_path());
  if (!result.image) result.error = cue_path.string() + ": " + result.error;
  return result;
}

ImageResult open_disc_image(const std::filesystem::path& path) {
  if (lower_ascii(path.extension().string()) == ".cue") return open_cue_image(path);
  std::string error;
  auto file = ImageFile::open(path, error);
  if (!file) return {nullptr, error};
  std::array<std::uint8_t, 12> head{};
  const bool synced = file->size() >= head.size() && file->read_at(0, head) && head == kSync;
  // The sync test comes first because a size can fit both sector sizes: 301056 bytes are 128
  // sectors of 2352 or 147 of 2048. Without the pattern, 2048 is tried before 2352.
  if (synced && file->size() % 2352 == 0) return open_bin_image(path);
  if (file->size() % 2048 == 0 && file->size() > 0) return open_iso_image(path);
  if (file->size() % 2352 == 0 && file->size() > 0) return open_bin_image(path);
  return {nullptr, path.string() + ": not a disc image (size is no multiple of 2048 or 2352 bytes)"};
}

}  // namespace psx::platform::cdrom
