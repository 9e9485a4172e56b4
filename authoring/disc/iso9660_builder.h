// Builds ISO 9660 disc images: raw BIN images of 2352-byte Mode 2 sectors (one MODE2/2352
// track, with a CUE sheet) that may hold CD-ROM XA files, and 2048-byte ISO images of
// ordinary files. Directories nest; names are stored upper-case, files with ";1".
//
// The builder owns copies of every file's contents until it is destroyed, but for XA files
// given as a sector source, which are read again as the image is made (so a long movie is
// never held whole). Images are deterministic: the same files and volume info give the
// same bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/sector.h"

namespace psx::authoring {

enum class DiscImageFormat {
  BinCue,  // 2352-byte Mode 2 sectors, XA files allowed
  Iso,     // 2048-byte sectors, ordinary files only
};

enum class DiscBuildError {
  None,
  BadPath,        // empty, or a component that is empty, "." or ".."
  BadName,        // a character outside A-Z 0-9 _ - . (after upper-casing), or '.' in a directory
  NameTooLong,    // a component that does not fit one directory record
  DuplicateName,  // a file or directory of that name already exists
  NotADirectory,  // a path goes through a file
  EmptyXaFile,    // an XA file needs at least one sector
  XaFileInIso,    // 2048-byte images cannot hold Form 2 sectors
  TooLarge,       // a file or the image beyond 32-bit sizes
  WriteFailed,
  ReadFailed,  // an XA file's source could not give its sectors
};

const char* disc_build_error_text(DiscBuildError e);

struct DiscDate {
  int year = 2000;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

struct DiscVolumeInfo {
  std::string system_id = "PLAYSTATION";
  std::string volume_id = "PSXDISC";
  std::string publisher_id;
  std::string application_id;
  DiscDate recorded;
};

// Where a file or directory lies on the disc.
struct DiscExtent {
  std::string path;  // "/DIR/NAME.EXT;1" or "/DIR"
  std::uint32_t lba = 0;
  std::uint32_t sectors = 0;      // sectors the extent occupies
  std::uint32_t data_length = 0;  // the directory record's size field
  bool directory = false;
  bool xa = false;
};

struct DiscLayout {
  std::uint32_t total_sectors = 0;
  std::uint32_t path_table_size = 0;
  std::uint32_t l_path_table_lba = 0;
  std::uint32_t m_path_table_lba = 0;
  std::vector<DiscExtent> extents;  // directories first (path-table order), then files

  const DiscExtent* find(std::string_view iso_path) const;
};

// An XA file's sectors, read in order from the first each time they are asked for.
class XaSectorSource {
 public:
  virtual ~XaSectorSource() = default;
  virtual std::uint64_t count() const = 0;
  // Rewinds to the first sector.
  virtual bool rewind() = 0;
  // The next sector; false when it cannot be read.
  virtual bool next(RawSector& out) = 0;
};

// Receives one sector of the image at a time (2352 or 2048 bytes); false stops the build.
using DiscSectorSink = std::function<bool(std::span<const std::uint8_t>)>;

class DiscImageBuilder {
 public:
  static constexpr std::size_t kMaxNameLength = 200;  // leaves room in a 255-byte record

  explicit DiscImageBuilder(DiscVolumeInfo info = {});
  DiscImageBuilder(const DiscImageBuilder&) = delete;
  DiscImageBuilder& operator=(const DiscImageBuilder&) = delete;
  DiscImageBuilder(DiscImageBuilder&&) noexcept;
  DiscImageBuilder& operator=(DiscImageBuilder&&) noexcept;
  ~DiscImageBuilder();

  // Paths split at '/' or '\'; a leading separator and a ";1" suffix are optional; missing
  // parent directories are created.
  DiscBuildError add_directory(std::string_view path);
  // An ordinary Form 1 file of any length.
  DiscBuildError add_file(std::string_view path, std::vector<std::uint8_t> contents);
  // A CD-ROM XA file: each sector keeps its subheader (the first copy is repeated into the
  // second), its form and its user data; sync, address, EDC and ECC are made for its place
  // on the disc. A Form 2 sector gets an EDC unless `form2_edc` is false (EDC field 0).
  // Its directory record gives a size of sectors x 2048 and the Form 2 attribute.
  DiscBuildError add_xa_file(std::string_view path, std::vector<RawSector> sectors, bool form2_edc = true);
  // The same from a source read once now (for the directory record's attributes) and again
  // when the image is made.
  DiscBuildError add_xa_file(std::string_view path, std::unique_ptr<XaSectorSource> source,
                             bool form2_edc = true);

  // Where everything will lie in an image of the given format.
  DiscBuildError plan(DiscImageFormat format, DiscLayout& layout) const;
  // Produces the image sector by sector.
  DiscBuildError build(DiscImageFormat format, const DiscSectorSink& sink) const;
  // Writes the BIN image and a CUE sheet naming it (by file name, as CUE sheets do).
  DiscBuildError write_bin_cue(const std::string& bin_path, const std::string& cue_path) const;
  DiscBuildError write_iso(const std::string& iso_path) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The CUE sheet of a one-track Mode 2 image.
std::string cue_sheet_text(std::string_view bin_file_name);

}  // namespace psx::authoring
