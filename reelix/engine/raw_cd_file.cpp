#include "reelix/engine/raw_cd_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>

#include "formats/sector.h"

namespace psx::reelix {

namespace {

constexpr std::uint32_t kBlock = 2048;
constexpr std::uint32_t kPvdLba = 16;
constexpr std::size_t kMinRecordLength = 34;  // 33 fixed bytes and a name of at least one
// Sectors per READ: what one transfer of the pass-through layer may move.
constexpr std::uint32_t kSectorsPerTransfer =
    static_cast<std::uint32_t>(platform::cdrom::kMaxTransferLength / kRawSectorSize);

struct Extent {
  std::uint32_t lba = 0;
  std::uint32_t sectors = 0;
};

// Inside the volume the descriptor announces.
bool inside(const Extent& e, std::uint32_t volume_sectors) {
  return e.lba <= volume_sectors && e.sectors <= volume_sectors - e.lba;
}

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
    if (current.size() == RawCdFile::kComponentLimit) {
      out.push_back(std::move(current));
      current.clear();
    }
    current.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  current += ";1";
  out.push_back(std::move(current));
  return out;
}

RawCdFile::~RawCdFile() {
  if (open_) close();
}

bool RawCdFile::read_block(std::uint32_t lba, std::span<std::uint8_t, 2048> out) {
  const std::uint8_t status = aspi_.raw_mode ? aspi_.read_cd(out, kBlock, lba, 1, kReadCdUserData)
                                             : aspi_.read10(out, kBlock, lba, 1);
  return status == kStatusCompleted;
}

bool RawCdFile::open(std::string_view path) {
  if (open_) return false;
  if (!aspi_.raw_mode) {
    std::array<std::uint8_t, 32> answer{};
    if (aspi_.inquiry(answer) != kStatusCompleted) return false;
    vendor_drive_ = std::memcmp(answer.data() + 8, "TOSHIBA", 7) == 0;
  }
  std::array<std::uint8_t, kBlock> block{};
  if (!read_block(kPvdLba, block)) return false;
  const std::uint32_t volume_sectors = read_le32(block.data() + 80);
  Extent dir{read_le32(block.data() + 158), read_le32(block.data() + 166) / kBlock};

  const std::vector<std::string> components = raw_cd_path_components(path);
  std::set<std::uint32_t> entered;  // directory extents already walked: a loop ends the open
  std::uint32_t sectors_read = 0;
  for (std::size_t c = 0; c < components.size(); ++c) {
    const std::string& name = components[c];
    if (!inside(dir, volume_sectors) || !entered.insert(dir.lba).second) return false;
    bool found = false;
    Extent match;
    for (std::uint32_t k = 0; k < dir.sectors && !found; ++k) {
      if (++sectors_read > kMaxDirectorySectorsRead) return false;
      if (!read_block(dir.lba + k, block)) return false;
      for (std::size_t pos = 0; pos < kBlock && block[pos] != 0;) {
        const std::uint8_t* r = block.data() + pos;
        const std::size_t length = r[0];
        if (length < kMinRecordLength || pos + length > kBlock || 33u + r[32] > length)
          return false;
        if (r[32] == name.size() && std::memcmp(r + 33, name.data(), name.size()) == 0) {
          match = {read_le32(r + 2), read_le32(r + 10) / kBlock};
          found = true;
          break;
        }
        pos += length;
      }
    }
    if (!found) return false;
    dir = match;
  }
  if (!inside(dir, volume_sectors)) return false;
  if (!aspi_.raw_mode && aspi_.mode_select(block_size_list(true, vendor_drive_)) != kStatusCompleted)
    return false;
  first_sector_ = dir.lba;
  sector_count_ = dir.sectors;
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
