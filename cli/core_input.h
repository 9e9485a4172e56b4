// A stream for a core that opens files by name itself and takes only some sector forms
// (Lunaud: RIFF/CDXA; Zorvel: RIFF/CDXA and 2336-byte sectors; Reelix: RIFF/CDXA). A file
// in a form the core takes, whole sectors only, is handed over as it is; anything else (a
// bare form the core does not take, a file cut inside a sector, a file on a disc) is read
// through our sector reader into an anonymous memory file in a form it takes, never copied
// to disk, and reached through a link of the stream's own name in a private folder, so the
// core shows the right name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "formats/sector_file.h"

namespace psx::cli {

enum FormMask : unsigned {
  kTakesRiff = 1,
  kTakes2352 = 2,
  kTakes2336 = 4,
  kTakesCut = 8,  // the core itself reads a file cut inside a sector up to its last whole one
};

class CoreInput {
 public:
  CoreInput() = default;
  CoreInput(const CoreInput&) = delete;
  CoreInput& operator=(const CoreInput&) = delete;
  ~CoreInput();

  // `link_folder`: where the link goes; empty for a fresh folder in the temporary folder,
  // removed with this object. Returns the error text users see.
  std::optional<std::string> open(const std::string& path, const std::optional<std::string>& disc,
                                  unsigned accepted, SectorForm target,
                                  const std::filesystem::path& link_folder = {});
  // What the core opens.
  const std::string& core_path() const { return core_path_; }
  bool adapted() const { return fd_ >= 0; }

 private:
  std::string core_path_;
  int fd_ = -1;
  std::filesystem::path link_;
  std::filesystem::path own_folder_;
};

// The last part of a path ("D:\MOVIE\A.STR;1" gives "A.STR").
std::string stream_title(const std::string& path);

}  // namespace psx::cli
