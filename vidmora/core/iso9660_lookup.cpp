#include "vidmora/core/iso9660_lookup.h"

#include <array>
#include <cstring>

namespace psx::vidmora {
namespace {

constexpr std::uint32_t kVolumeDescriptorLba = 16;
constexpr std::size_t kRootRecordOffset = 156;
constexpr std::size_t kDataSectorSize = 2048;

std::uint32_t be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The extent named by a directory record (big-endian copies of its extent and length).
CdExtent extent_of(const std::uint8_t* record) {
  return {be32(record + 6), be32(record + 14) >> 11};
}

// Scans one directory for `name`. Records never run past their sector: a record that
// would is treated like the zero length that ends a sector.
std::optional<CdExtent> scan_directory(CdBridge& cd, int drive, CdExtent dir,
                                       const std::string& name) {
  std::array<std::uint8_t, kDataSectorSize> sector{};
  for (std::uint32_t s = 0; s < dir.sectors; ++s) {
    if (!cd.cd_read(drive, dir.lba + s, sector.data())) return std::nullopt;
    std::size_t at = 0;
    while (at < kDataSectorSize) {
      const std::size_t length = sector[at];
      if (length == 0 || at + length > kDataSectorSize || length < 33) break;
      const std::size_t name_length = sector[at + 32];
      if (33 + name_length <= length && name_length == name.size() &&
          std::memcmp(&sector[at + 33], name.data(), name_length) == 0)
        return extent_of(&sector[at]);
      at += length;
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> iso9660_components(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
  if (!path.empty() && is_separator(path.front())) path.remove_prefix(1);
  std::vector<std::string> parts;
  std::string current;
  for (char c : path) {
    if (is_separator(c)) {
      parts.push_back(current);
      current.clear();
    } else {
      current.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
  }
  parts.push_back(current);
  std::string& last = parts.back();
  if (last.find('.') == std::string::npos) last.push_back('.');
  last += ";1";
  return parts;
}

std::optional<CdExtent> find_on_cd(CdBridge& cd, int drive, std::string_view path) {
  std::array<std::uint8_t, kDataSectorSize> pvd{};
  if (!cd.cd_read(drive, kVolumeDescriptorLba, pvd.data())) return std::nullopt;
  CdExtent dir = extent_of(&pvd[kRootRecordOffset]);
  const auto parts = iso9660_components(path);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto found = scan_directory(cd, drive, dir, parts[i]);
    if (!found) return std::nullopt;
    if (i + 1 == parts.size()) return found;
    dir = *found;
  }
  return std::nullopt;
}

}  // namespace psx::vidmora
