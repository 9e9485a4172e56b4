// Sectors and files of movies for tests that need them on a disc or in a folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/sector.h"
#include "formats/sector_file.h"
#include "testsupport/temp_dir.h"

namespace psx::testsupport {

// Sectors as a movie has them: Form 1 video sectors with a stream header, every fourth one
// a Form 2 audio sector; the bytes depend on `seed` so that two files differ.
std::vector<RawSector> make_movie_sectors(std::size_t count, std::uint8_t seed);

// The sectors as they must read back from a disc where they start at `first_lba`: both
// subheader copies, sync, header, EDC and ECC in place.
std::vector<RawSector> finished_at(std::vector<RawSector> sectors, std::uint32_t first_lba);

// Writes `sectors` to `name` in `dir` (a failed write fails the test) and returns its path.
std::string write_movie(const TempDir& dir, const std::string& name, const std::vector<RawSector>& sectors,
                        SectorForm form = SectorForm::Riff);

}  // namespace psx::testsupport
