/*
 * Opens a file of CD sectors in one of three layouts and delivers each sector as a full 2352-byte
 * image. Opening without a given form reads the head of the file to detect the layout, then
 * reopens it through open_as, which works out the sector count. read turns an index into a byte
 * offset for that layout. The object owns one file handle and tracks its position between reads,
 * so reads on one object must not overlap.
 */
#include "formats/sector_file.h"

#include <cstring>
#include <filesystem>

#include <vector>
#include "formats/sector_ecc.h"

namespace psx {

const char* sector_form_name(SectorForm form) {
  switch (form) {
    case SectorForm::Riff: return "RIFF/CDXA";
    case SectorForm::Raw2352: return "raw 2352-byte sectors";
    case SectorForm::Raw2336: return "raw 2336-byte sectors";
  }
  return "?";
}

const char* sector_file_error_text(SectorFileError e) {
  switch (e) {
    case SectorFileError::None: return "no error";
    case SectorFileError::CannotOpen: return "cannot open file";
    case SectorFileError::NotAStream: return "not a CD-XA sector stream";
    case SectorFileError::Truncated: return "file is truncated (no whole sector)";
    case SectorFileError::ReadFailed: return "read error";
  }
  return "?";
}

namespace {

bool has_sync(const std::uint8_t* p) { return std::memcmp(p, kSyncPattern.data(), kSyncPattern.size()) == 0; }

// A 2336-byte image starts with the subheader stored twice.
bool looks_like_2336(const std::uint8_t* p) { return std::memcmp(p, p + 4, 4) == 0; }

}  // namespace

// The distinctive signatures are tried before the weaker comparison of subheader copies. The
// nonzero submode test there rejects a run of zeros, whose copies would also agree. Below 2344
// bytes the first sector alone decides. On false, `form` is left unchanged.
bool detect_sector_form(const std::uint8_t* bytes, std::size_t size, SectorForm& form) {
  if (is_riff_header(std::span(bytes, size))) {
    form = SectorForm::Riff;
    return true;
  }
  if (size >= kSyncPattern.size() && has_sync(bytes)) {
    form = SectorForm::Raw2352;
    return true;
  }
  // 2336-byte sectors: both subheader copies agree in the first and (when present) second
  // sector, and the submode says Mode 2 content of some kind.
  if (size >= 8 && looks_like_2336(bytes) && bytes[2] != 0 &&
      (size < kSectorSize2336 + 8 || looks_like_2336(bytes + kSectorSize2336))) {
    form = SectorForm::Raw2336;
    return true;
  }
  return false;
}

void synthesise_sector_prefix(RawSector& s, std::uint32_t lba) { write_sync_and_header(s, lba, 2); }

// file_ must already be null here, because the assignment begins with close, which would fclose
// whatever it holds.
SectorFile::SectorFile(SectorFile&& o) noexcept { *this = std::move(o); }

SectorFile& SectorFile::operator=(SectorFile&& o) noexcept {
  if (this != &o) {
    close();
    file_ = o.file_;
    form_ = o.form_;
    sector_count_ = o.sector_count_;
    file_size_ = o.file_size_;
    trailing_bytes_ = o.trailing_bytes_;
    next_index_ = o.next_index_;
    // Leaves a single owner; otherwise both destructors would close the same handle. The source
    // keeps its old count, but read refuses a null file_.
    o.file_ = nullptr;
  }
  return *this;
}

SectorFile::~SectorFile() { close(); }

void SectorFile::close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  sector_count_ = 0;
}

std::FILE* open_stream_file(const std::string& path) {
  // Looked at before opening: opening a FIFO without a writer would wait forever.
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  // status follows symbolic links, so a link to a regular file passes while a directory is
  // refused.
  if (ec || !(std::filesystem::is_regular_file(status) || std::filesystem::is_block_file(status)))
    return nullptr;
  return std::fopen(path.c_str(), "rb");
}

SectorFileError SectorFile::open(const std::string& path) {
  close();
  std::FILE* f = open_stream_file(path);
  if (!f) return SectorFileError::CannotOpen;
  std::vector<std::uint8_t> head(kSectorSize2336 + 8);
  // A short read is fine here: detection gets the actual byte count and tests only what is there.
  const std::size_t got = std::fread(head.data(), 1, head.size(), f);
  std::fclose(f);
  SectorForm form;
  if (!detect_sector_form(head.data(), got, form)) return SectorFileError::NotAStream;
  return open_as(path, form);
}

SectorFileError SectorFile::open(const std::string& path, SectorForm form) {
  close();
  return open_as(path, form);
}

// Both callers close first, since file_ is overwritten here without being closed. It is set only
// on success, so each failure path closes the local handle itself.
SectorFileError SectorFile::open_as(const std::string& path, SectorForm form) {
  std::FILE* f = open_stream_file(path);
  if (!f) return SectorFileError::CannotOpen;
  if (std::fseek(f, 0, SEEK_END) != 0) {
    std::fclose(f);
    return SectorFileError::ReadFailed;
  }
  const long end = std::ftell(f);
  if (end < 0) {
    std::fclose(f);
    return SectorFileError::ReadFailed;
  }
  file_size_ = static_cast<std::uint64_t>(end);
  switch (form) {
    case SectorForm::Riff:
      sector_count_ = riff_sector_count(file_size_);
      trailing_bytes_ =
          file_size_ < kRiffHeaderSize ? file_size_ : (file_size_ - kRiffHeaderSize) % kRawSectorSize;
      break;
    case SectorForm::Raw2352:
      sector_count_ = file_size_ / kRawSectorSize;
      trailing_bytes_ = file_size_ % kRawSectorSize;
      break;
    case SectorForm::Raw2336:
      // A 5000-byte file gives 2 sectors and 328 trailing bytes.
      sector_count_ = file_size_ / kSectorSize2336;
      trailing_bytes_ = file_size_ % kSectorSize2336;
      break;
  }
  if (sector_count_ == 0) {
    std::fclose(f);
    return SectorFileError::Truncated;
  }
  file_ = f;
  form_ = form;
  // No valid index equals this value, so the first read must seek away from the end of the file,
  // where the size check left it.
  next_index_ = ~std::uint64_t{0};
  return SectorFileError::None;
}

bool SectorFile::read(std::uint64_t index, RawSector& out) {
  if (!file_ || index >= sector_count_) return false;
  std::uint64_t offset = 0;
  std::size_t size = kRawSectorSize;
  std::uint8_t* dest = out.bytes.data();
  switch (form_) {
    case SectorForm::Riff: offset = riff_sector_offset(index); break;
    case SectorForm::Raw2352: offset = index * kRawSectorSize; break;
    case SectorForm::Raw2336:
      offset = index * kSectorSize2336;
      size = kSectorSize2336;
      // These sectors lack the first 16 bytes, so the data lands at 16 and fills the image
      // exactly: 16 + 2336 = 2352.
      dest += kSubheaderOffset;
      break;
  }
  // Consecutive reads skip the seek because the file already stands at the next sector.
  if (index != next_index_ && std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) {
    next_index_ = ~std::uint64_t{0};
    return false;
  }
  if (std::fread(dest, 1, size, file_) != size) {
    // The position is now unknown, so the next read is forced to seek. `out` may be partly
    // overwritten.
    next_index_ = ~std::uint64_t{0};
    return false;
  }
  // Without this the first 16 bytes would keep whatever `out` held before. The address comes from
  // the index in the file, counted as an LBA from 0.
  if (form_ == SectorForm::Raw2336) synthesise_sector_prefix(out, static_cast<std::uint32_t>(index));
  next_index_ = index + 1;
  return true;
}

}  // namespace psx
