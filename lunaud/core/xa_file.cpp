/*
 * Opens an XA file, checks its header and reads it in head and body pieces through one C file
 * handle. After open, each read_head has to be followed by read_body or skip_body to reach the
 * next head, since reads take whatever bytes come next. With no file open, reads fail and moves do
 * nothing.
 */
#include "lunaud/core/xa_file.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "formats/sector_file.h"

namespace psx::lunaud {

bool SectorHead::has_sync() const {
  return std::equal(kSyncPattern.begin(), kSyncPattern.end(), bytes.begin());
}

XaFile::~XaFile() { close(); }

std::string XaFile::title_name_of(const std::string& path) {
  const auto cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

int XaFile::seek_shift_for(std::uint32_t sector_count) {
  int shift = 0;
  while ((sector_count >> shift) > 32767) ++shift;
  return shift;
}

XaOpenError XaFile::open(const std::string& path) {
  // Closing first means a failed open leaves no file open, not the earlier one.
  close();
  std::FILE* f = open_stream_file(path);
  if (!f) return XaOpenError::CannotOpen;
  std::array<std::uint8_t, kRiffHeaderSize> header{};
  if (std::fread(header.data(), 1, header.size(), f) != header.size() ||
      std::memcmp(header.data() + 8, "CDXA", 4) != 0) {
    // file_ isn't set yet, so close() wouldn't release this handle.
    std::fclose(f);
    return XaOpenError::NotXa;
  }
  // The file size, for the seek bar's range.
  std::uint64_t size = kRiffHeaderSize;
  // If the size can't be found it stays 44, which gives 0 sectors but still opens the file.
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long end = std::ftell(f);
    if (end > 0) size = static_cast<std::uint64_t>(end);
  }
  std::fseek(f, static_cast<long>(kRiffHeaderSize), SEEK_SET);
  file_ = f;
  path_ = path;
  title_ = title_name_of(path);
  const std::uint64_t sectors = (size - kRiffHeaderSize) / kRawSectorSize;
  sector_count_ =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(sectors, std::numeric_limits<std::uint32_t>::max()));
  seek_shift_ = seek_shift_for(sector_count_);
  return XaOpenError::None;
}

void XaFile::close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  path_.clear();
  title_.clear();
  sector_count_ = 0;
  seek_shift_ = 0;
}

bool XaFile::read_head(SectorHead& head) {
  return file_ && std::fread(head.bytes.data(), 1, kHeadSize, file_) == kHeadSize;
}

bool XaFile::read_body(std::span<std::uint8_t, kBodySize> body) {
  return file_ && std::fread(body.data(), 1, kBodySize, file_) == kBodySize;
}

void XaFile::skip_body() {
  if (file_) std::fseek(file_, static_cast<long>(kBodySize), SEEK_CUR);
}

void XaFile::seek_sector(std::uint64_t n) {
  if (!file_) return;
  const std::uint64_t offset = kRiffHeaderSize + n * kRawSectorSize;
  // Where long has 32 bits, the target stops at 2147483647 instead of wrapping negative.
  const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<long>::max());
  std::fseek(file_, static_cast<long>(std::min(offset, limit)), SEEK_SET);
}

std::uint64_t XaFile::sector_position() const {
  if (!file_) return 0;
  const long at = std::ftell(file_);
  // Also catches the -1 of a failed ftell.
  if (at < static_cast<long>(kRiffHeaderSize)) return 0;
  // Rounds down: after the head of sector 2 the difference is 4728 and the result still 2.
  return (static_cast<std::uint64_t>(at) - kRiffHeaderSize) / kRawSectorSize;
}

}  // namespace psx::lunaud
