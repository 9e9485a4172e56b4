// Stream files from sectors: RIFF/CDXA (44-byte header, then 2352-byte sectors), bare
// 2352-byte sectors, and 2336-byte sectors (each without sync, address and mode).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "authoring/file_output.h"
#include "formats/sector.h"
#include "formats/sector_file.h"

namespace psx::authoring {

// "RIFF", size, "CDXA", a 16-byte "fmt " chunk (the file's XA attributes), and the
// "data" chunk header for `sectors`.
std::array<std::uint8_t, kRiffHeaderSize> riff_cdxa_header(std::span<const RawSector> sectors);

std::vector<std::uint8_t> serialize_sectors(std::span<const RawSector> sectors, SectorForm form);

WriteError write_sector_file(const std::string& path, std::span<const RawSector> sectors,
                             SectorForm form);

}  // namespace psx::authoring
