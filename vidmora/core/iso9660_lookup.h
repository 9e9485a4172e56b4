// Finding a file on a CD through its ISO 9660 directories, reading 2048-byte data
// sectors through the bridge. Path components may be separated by '\' or '/'.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vidmora/core/cd_bridge.h"

namespace psx::vidmora {

struct CdExtent {
  std::uint32_t lba = 0;
  std::uint32_t sectors = 0;  // data length / 2048
};

// Upper-cased components of `path` after an optional drive prefix and one leading
// separator; the last gets "." when it has none, then ";1".
std::vector<std::string> iso9660_components(std::string_view path);

// Nothing when a sector cannot be read or a component is not found.
std::optional<CdExtent> find_on_cd(CdBridge& cd, int drive, std::string_view path);

}  // namespace psx::vidmora
