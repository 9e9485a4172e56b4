#include "vidmora/core/iso9660_lookup.h"

#include <array>

#include "formats/iso9660.h"

namespace psx::vidmora {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The extent named by a directory record: Vidmora reads the big-endian copies.
CdExtent extent_of(const iso9660::DirectoryRecord& r) { return {r.extent_be, r.data_length_be >> 11}; }

// Scans one directory for `name`. A record too short for its fixed fields or running past
// its sector ends that sector, like the zero length; one whose name runs past it is passed.
std::optional<CdExtent> scan_directory(CdBridge& cd, int drive, CdExtent dir, const std::string& name) {
  std::optional<CdExtent> found;
  const auto read = [&](std::uint32_t lba, std::span<std::uint8_t, iso9660::kSectorSize> out) {
    return cd.cd_read(drive, lba, out.data()) != 0;
  };
  iso9660::walk_directory(dir.lba, dir.sectors, read, [&](const iso9660::ParsedRecord& p) {
    if (p.status != iso9660::RecordStatus::ok || p.record.name != name) return iso9660::Step::next;
    found = extent_of(p.record);
    return iso9660::Step::stop;
  });
  return found;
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
  std::array<std::uint8_t, iso9660::kSectorSize> pvd{};
  if (!cd.cd_read(drive, iso9660::kPrimaryVolumeDescriptorLba, pvd.data())) return std::nullopt;
  CdExtent dir = extent_of(iso9660::root_directory_record(pvd));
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
