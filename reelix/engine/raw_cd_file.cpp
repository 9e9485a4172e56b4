/*
 * Resolves a path to an extent by descending one directory per component, then turns reads at a
 * file position into drive transfers at absolute disc addresses. open() fills the extent that
 * seek() and read() work from. Unless the selection is in raw_mode, open() also switches the block
 * size by MODE SELECT and close() switches it back.
 */
#include "reelix/engine/raw_cd_file.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "formats/sector.h"
#include "reelix/engine/iso9660_walk.h"

namespace psx::reelix {

namespace {

// Sectors per READ: what one transfer of the pass-through layer may move.
constexpr std::uint32_t kSectorsPerTransfer =
    static_cast<std::uint32_t>(platform::cdrom::kMaxTransferLength / kRawSectorSize);

}  // namespace

std::vector<std::string> raw_cd_path_components(std::string_view path) {
  std::size_t i = 0;
  if (path.size() >= 2 && path[1] == ':') i = 2;
  if (i < path.size() && (path[i] == '\\' || path[i] == '/')) ++i;
  std::vector<std::string> out;
  std::string current;
  for (; i < path.size(); ++i) {
    const char c = path[i];
    if (c == '\\' || c == '/') {
      out.push_back(std::move(current));
      current.clear();
      continue;
    }
    // A cut needs a 33rd character: a name of exactly 32 stays whole, and one of 40 becomes pieces
    // of 32 and 8.
    if (current.size() == RawCdFile::kComponentLimit) {
      out.push_back(std::move(current));
      current.clear();
    }
    current.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  // Appended after the length check, so the last component may exceed the limit.
  // "D:\MOVIE\open.str" gives "MOVIE" and "OPEN.STR;1".
  current += ";1";
  out.push_back(std::move(current));
  return out;
}

RawCdFile::~RawCdFile() {
  if (open_) close();
}

bool RawCdFile::open(std::string_view path) {
  if (open_) return false;
  if (!aspi_.raw_mode) {
    std::array<std::uint8_t, 32> answer{};
    if (aspi_.inquiry(answer) != kStatusCompleted) return false;
    // Bytes 8 to 15 of an INQUIRY answer hold the vendor name. The result is kept because
    // restoring the block size needs the same choice as setting it.
    vendor_drive_ = std::memcmp(answer.data() + 8, "TOSHIBA", 7) == 0;
  }
  DiscDirectoryWalk walk(aspi_);
  if (!walk.read_volume()) return false;
  DiscExtent found = walk.root();
  for (const std::string& name : raw_cd_path_components(path)) {
    bool matched = false;
    const auto result = walk.for_each_record(found, [&](const iso9660::DirectoryRecord& r) {
      if (r.name != name) return true;
      found = extent_of(r);
      matched = true;
      return false;
    });
    if (result == DiscDirectoryWalk::Result::failed || !matched) return false;
  }
  if (!walk.inside_volume(found)) return false;
  // Sent after the lookup and the bounds check, so a path that is not found fails before any MODE
  // SELECT from here.
  if (!aspi_.raw_mode && aspi_.mode_select(block_size_list(true, vendor_drive_)) != kStatusCompleted)
    return false;
  first_sector_ = found.lba;
  sector_count_ = found.sectors;
  position_ = 0;
  open_ = true;
  return true;
}

bool RawCdFile::seek(std::uint32_t sector) {
  if (sector >= size()) return false;
  position_ = sector;
  return true;
}

std::uint32_t RawCdFile::read(std::span<std::uint8_t> buffer, std::uint32_t n) {
  // Dividing the buffer size, instead of multiplying n by 2352, keeps a large n from overflowing
  // the check.
  if (!open_ || buffer.size() / kRawSectorSize < n) return 0;
  for (std::uint32_t done = 0; done < n;) {
    const std::uint32_t chunk = std::min(n - done, kSectorsPerTransfer);
    const std::uint32_t bytes = chunk * static_cast<std::uint32_t>(kRawSectorSize);
    const auto part = buffer.subspan(std::size_t{done} * kRawSectorSize, bytes);
    if (aspi_.read_sectors(part, bytes, first_sector_ + position_ + done,
                           static_cast<std::uint16_t>(chunk)) != kStatusCompleted)
      return 0;
    done += chunk;
  }
  // Moves only once all chunks have arrived. A failure in a later chunk leaves the position alone,
  // though the buffer already holds the earlier chunks.
  position_ += n;
  return n;
}

void RawCdFile::close() {
  if (!aspi_.raw_mode) aspi_.mode_select(block_size_list(false, vendor_drive_));
  open_ = false;
}

void RawCdFile::raw_block_size(bool on) {
  if (!aspi_.raw_mode) aspi_.mode_select(block_size_list(on, vendor_drive_));
}

}  // namespace psx::reelix
