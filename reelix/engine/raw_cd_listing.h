// Every file and directory on the disc in the selected drive, for listings and for finding
// the movie files of a disc (their directory records carry the XA Form 2 attribute).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reelix/engine/aspi_selection.h"

namespace psx::reelix {

struct RawCdEntry {
  std::string path;  // "/MOVIE/OPEN.STR;1"; directories have no version: "/MOVIE"
  std::uint32_t lba = 0;
  std::uint32_t data_length = 0;
  bool directory = false;
  bool xa = false;  // XA attribute Form 2 or interleaved: read it raw, as a stream
};

// Depth first, each directory in disc order. Sends no INQUIRY and no MODE SELECT. False
// when the tree is unreadable or broken; the entries found until then stay in `out`.
bool list_raw_cd(AspiSelection& aspi, std::vector<RawCdEntry>& out);

}  // namespace psx::reelix
