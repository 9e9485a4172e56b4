// Sector files of any form: detection from the first bytes, then every sector read back.
#include <cstdint>

#include "formats/sector_file.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace psx;
  SectorForm detected;
  detect_sector_form(data, size, detected);
  const std::string path = fuzz::write_scratch("sectors.bin", {data, size});
  RawSector sector;
  constexpr std::uint64_t kMostSectors = 64;
  // Detected, then each form forced.
  for (int attempt = 0; attempt < 4; ++attempt) {
    SectorFile file;
    const SectorFileError error =
        attempt == 0 ? file.open(path) : file.open(path, static_cast<SectorForm>(attempt - 1));
    if (error != SectorFileError::None) continue;
    for (std::uint64_t i = 0; i < file.sector_count() && i < kMostSectors; ++i) file.read(i, sector);
    file.read(file.sector_count(), sector);  // one past the end
  }
  return 0;
}
