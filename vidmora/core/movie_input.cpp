/*
 * Opens a movie from a CD or an ordinary file and hands out its sectors in the raw 2352-byte
 * layout, whichever source they come from. open_source() tries the CD first and then the file
 * system; either way find_first_video() must meet a video sector near the start, which also
 * settles the picture size. After that kind_ decides how reading and seeking work: a CD keeps its
 * position in current_lba_, a file in its own handle. Both ways of opening go back to sector 0
 * before they report success.
 */
#include "vidmora/core/movie_input.h"

#include <cstring>
#include <limits>

#include "formats/sector_file.h"
#include "vidmora/core/iso9660_lookup.h"
#include "vidmora/core/messages.h"

namespace psx::vidmora {

const char* open_error_text(int code) {
  switch (code) {
    case kSeekFailed: return text::kFileSeekError;
    case kReadFailed: return text::kFileReadError;
    case kNotMovie: return text::kNotMovie;
    default: return text::kFileOpenError;
  }
}

// A name without a slash comes back whole, drive letter included: D:A.STR stays D:A.STR.
std::string title_of(const std::string& path) {
  const auto slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void MovieInput::close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  kind_ = SourceKind::None;
  total_sectors_ = 0;
  width_ = height_ = 0;
}

// Path, title, mode and video type are stored before anything is opened and stay set after a
// failure, so only kind_ tells whether a movie is open.
int MovieInput::open_source(const std::string& path, ConvertMode mode) {
  close();
  path_ = path;
  title_ = title_of(path);
  mode_ = mode;
  video_type_ = video_sector_type(mode);
  int result;
  if (try_cd(path)) {
    result = open_cd_file();
  } else {
    result = open_file(path);
  }
  // A failure can come after kind_ or file_ has been set; closing releases the file and makes
  // is_open() false again.
  if (result < 0) close();
  return result;
}

// False is not an error here: open_source() then tries the same path as a file, which is how a
// path on a hard disk opens. For d:\A.STR the letter becomes D and the drive number 3.
bool MovieInput::try_cd(const std::string& path) {
  if (!cd_ || path.size() < 2 || path[1] != ':') return false;
  if (cd_->check_mscdex() != 1) return false;
  const char letter = static_cast<char>(path[0] >= 'a' && path[0] <= 'z' ? path[0] - 'a' + 'A' : path[0]);
  if (letter < 'A' || letter > 'Z') return false;
  const int drive = letter - 'A';
  if (cd_->check_cdrom_drive(drive) != 1) return false;
  const auto extent = find_on_cd(*cd_, drive, path);
  if (!extent) return false;
  kind_ = SourceKind::CdFile;
  drive_ = drive;
  first_lba_ = current_lba_ = extent->lba;
  total_sectors_ = static_cast<std::int32_t>(
      std::min<std::uint32_t>(extent->sectors, std::numeric_limits<std::int32_t>::max()));
  return true;
}

int MovieInput::open_cd_file() {
  rewind();
  const int found = find_first_video();
  if (found < 0) return found;
  rewind();
  // Success has to be above zero, so an empty extent cannot simply return its count.
  if (total_sectors_ <= 0) return kNotMovie;
  return total_sectors_;
}

// Leaves the position just behind the video sector it found, so callers must return to sector 0.
// Input that ends before a video sector turns up gives kReadFailed, not kNotMovie.
int MovieInput::find_first_video() {
  RawSector s;
  for (int i = 0; i < kVideoSearchSectors; ++i) {
    if (read_sector(s) != 0) return kReadFailed;
    if (is_video_sector(s, video_type_)) {
      take_picture_size(s);
      // Larger pictures than the console's cannot come from a stream; such a header only
      // makes an absurd output.
      return picture_size_fits() ? 0 : kNotMovie;
    }
  }
  return kNotMovie;
}

void MovieInput::take_picture_size(const RawSector& first_video) {
  if (mode_ == ConvertMode::Vedud) {
    width_ = kVedudWidth;
    height_ = kVedudHeight;
    return;
  }
  // Sector data begins at byte 24, after sync, address, mode and subheader; the two size words lie
  // 16 bytes into it.
  width_ = read_le16(&first_video.bytes[40]);
  height_ = read_le16(&first_video.bytes[42]);
}

bool MovieInput::picture_size_fits() const { return width_ <= kMaxWidth && height_ <= kMaxHeight; }

int MovieInput::open_file(const std::string& path) {
  file_ = open_stream_file(path);
  if (!file_) return kOpenFailed;
  std::uint8_t head[kRawSectorSize + 16];
  const std::size_t got = std::fread(head, 1, sizeof head, file_);
  // The tag tests below look at the first 12 bytes, which this check guarantees were read.
  if (got < kRiffHeaderSize) return kReadFailed;
  if (std::memcmp(head, "RIFF", 4) == 0) {
    if (std::memcmp(head + 8, "CDXA", 4) != 0) return kNotMovie;
    header_size_ = static_cast<std::int64_t>(kRiffHeaderSize);
    sector_size_ = kRawSectorSize;
    kind_ = SourceKind::RiffFile;
  } else {
    SectorForm form;
    if (!detect_sector_form(head, got, form) || form == SectorForm::Riff) return kNotMovie;
    header_size_ = 0;
    sector_size_ = form == SectorForm::Raw2336 ? kSectorSize2336 : kRawSectorSize;
    kind_ = SourceKind::RawFile;
  }
  // Reading the head moved the position, and the search must begin at the first sector.
  if (std::fseek(file_, static_cast<long>(header_size_), SEEK_SET) != 0) return kSeekFailed;
  const int found = find_first_video();
  if (found < 0) return found;

  if (fseeko(file_, 0, SEEK_END) != 0) return kSeekFailed;
  const off_t length = ftello(file_);
  if (length < 0 || fseeko(file_, static_cast<off_t>(header_size_), SEEK_SET) != 0) return kSeekFailed;
  // A RIFF file of 7100 bytes has a body of 7100 - 44 = 7056 bytes, which is 3 sectors of 2352. A
  // remainder means the body is not whole sectors, and the file is refused.
  const std::int64_t body = static_cast<std::int64_t>(length) - header_size_;
  const auto size = static_cast<std::int64_t>(sector_size_);
  if (body % size != 0 || body / size > std::numeric_limits<std::int32_t>::max()) return kNotMovie;
  total_sectors_ = static_cast<std::int32_t>(body / size);
  return 1;
}

int MovieInput::read_file_sector(RawSector& out) {
  if (sector_size_ == kRawSectorSize)
    return std::fread(out.bytes.data(), 1, kRawSectorSize, file_) == kRawSectorSize ? 0 : -1;
  // 2336-byte sectors lack sync, address and mode; the position names the address.
  const off_t at = ftello(file_);
  // The data goes in behind a gap of 16 bytes that the prefix then fills. The position was taken
  // before this read because the read moves it: 4672 / 2336 names sector 2.
  if (std::fread(out.bytes.data() + 16, 1, kSectorSize2336, file_) != kSectorSize2336) return -1;
  synthesise_sector_prefix(out, static_cast<std::uint32_t>(at / static_cast<off_t>(kSectorSize2336)));
  return 0;
}

int MovieInput::read_sector(RawSector& out) {
  switch (kind_) {
    case SourceKind::CdFile:
      if (!cd_->cdxa_read(drive_, current_lba_, out.bytes.data())) return -1;
      // Only a successful read advances, so after a failure the next call asks for the same
      // sector.
      ++current_lba_;
      return 0;
    case SourceKind::RiffFile:
    case SourceKind::RawFile: return read_file_sector(out);
    case SourceKind::None: break;
  }
  return -1;
}

int MovieInput::seek_sector(std::int32_t n) {
  switch (kind_) {
    // This only sets a number; the disc is not touched and n is not checked until a sector is
    // read.
    case SourceKind::CdFile: current_lba_ = first_lba_ + static_cast<std::uint32_t>(n); return 1;
    case SourceKind::RiffFile:
    case SourceKind::RawFile:
      if (n < 0 || fseeko(file_, static_cast<off_t>(file_offset(n)), SEEK_SET) != 0) return kSeekFailed;
      return 1;
    case SourceKind::None: break;
  }
  return kSeekFailed;
}

int MovieInput::read_sector_at(std::int32_t n, RawSector& out) {
  switch (kind_) {
    case SourceKind::CdFile:
      return cd_->cdxa_read(drive_, first_lba_ + static_cast<std::uint32_t>(n), out.bytes.data())
                 ? 0
                 : kReadFailed;
    case SourceKind::RiffFile:
    case SourceKind::RawFile: {
      const off_t here = ftello(file_);
      if (here < 0 || n < 0 || fseeko(file_, static_cast<off_t>(file_offset(n)), SEEK_SET) != 0)
        return kSeekFailed;
      const int read = read_file_sector(out);
      // The old position is restored before the read's result is looked at, so a failed read does
      // not move it either.
      if (fseeko(file_, here, SEEK_SET) != 0) return kSeekFailed;
      return read == 0 ? 0 : kReadFailed;
    }
    case SourceKind::None: break;
  }
  return kReadFailed;
}

}  // namespace psx::vidmora
