// Opening the stream file a command names, with the error line users see.
#pragma once

#include <optional>
#include <string>

#include "formats/frame_assembly.h"
#include "formats/sector_file.h"

namespace psx::cli {

// Returns the error text, or nothing when the file is open.
std::optional<std::string> open_stream(const std::string& path, SectorFile& file);

// Consecutive sectors of a sector file, for frame assembly.
class FileSectorSource : public SectorSource {
 public:
  explicit FileSectorSource(SectorFile& file, std::uint64_t start = 0);
  const RawSector* current() override;
  void advance() override;
  std::uint64_t position() const override { return index_; }
  void seek(std::uint64_t index);

 private:
  SectorFile& file_;
  std::uint64_t index_;
  bool loaded_ = false;
  bool valid_ = false;
  RawSector sector_;
};

}  // namespace psx::cli
