// Discs for the commands: a disc image (.cue, .bin, .iso) put into an emulated drive, or a
// real drive's device node, reached through the same raw CD road the players use.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/stream_input.h"
#include "reelix/engine/aspi_selection.h"
#include "reelix/engine/raw_cd_listing.h"

namespace psx::cli {

class DiscSession {
 public:
  ~DiscSession();
  // `source` is an image file or a device node such as /dev/sr0.
  static std::optional<std::string> open(const std::string& source, std::unique_ptr<DiscSession>& out);
  reelix::AspiSelection& aspi() { return *aspi_; }

 private:
  struct Drives;
  std::unique_ptr<Drives> drives_;
  std::unique_ptr<reelix::AspiSelection> aspi_;
};

// A disc path without the version the directory records ("/MOVIE/A.STR;1" gives
// "/MOVIE/A.STR"): "ls" shows it, every reader takes the name without it.
std::string without_version(const std::string& path);

// A file of the disc, read raw sector by sector.
std::optional<std::string> open_disc_file(const std::string& disc, const std::string& path,
                                          std::unique_ptr<StreamReader>& out);

// Every file and directory of the disc.
std::optional<std::string> list_disc(const std::string& disc, std::vector<reelix::RawCdEntry>& out);

}  // namespace psx::cli
