// The sectors a command reads: a stream file in any sector form, or a file on a disc (an
// image or a drive) read raw through the disc's ISO 9660 directory.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "formats/frame_assembly.h"
#include "formats/sector_file.h"

namespace psx::cli {

class StreamReader {
 public:
  virtual ~StreamReader() = default;
  virtual std::uint64_t sector_count() const = 0;
  // Sector `index` as a whole 2352-byte image; false past the end or on a read error.
  virtual bool read(std::uint64_t index, RawSector& out) = 0;
  // "RIFF/CDXA", "raw 2352-byte sectors", ... or "disc file".
  virtual std::string form_text() const = 0;
  // The sector form of a stream file; nothing for a file on a disc.
  virtual std::optional<SectorForm> form() const { return std::nullopt; }
  // True when the file ends inside a sector: only its whole sectors are read.
  virtual bool cut_inside_sector() const { return false; }
};

// Why `path` cannot be read as a stream file before any byte of it is looked at (missing, a
// folder, empty, unreadable), in the system's words; nothing when it can be opened.
std::optional<std::string> file_problem(const std::string& path);

// Opens `path` as a stream file, or, with `disc` set, as a file on that disc image or
// drive. Returns the error text users see ("FILE: reason"), or nothing when `out` is ready;
// a file cut inside a sector opens, with a warning on stderr.
std::optional<std::string> open_input(const std::string& path, const std::optional<std::string>& disc,
                                      std::unique_ptr<StreamReader>& out);

// Consecutive sectors of a reader, for frame assembly.
class ReaderSectorSource : public SectorSource {
 public:
  explicit ReaderSectorSource(StreamReader& reader, std::uint64_t start = 0);
  const RawSector* current() override;
  void advance() override;
  std::uint64_t position() const override { return index_; }

 private:
  StreamReader& reader_;
  std::uint64_t index_;
  bool loaded_ = false;
  bool valid_ = false;
  RawSector sector_;
};

}  // namespace psx::cli
