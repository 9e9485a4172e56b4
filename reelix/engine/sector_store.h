// Raw 2352-byte sectors of a movie file, from a RIFF-wrapped local file or from the same
// path on the disc in the selected drive: the one place the movie source and the movie
// search read sectors from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/sector.h"
#include "reelix/engine/cd_file.h"
#include "reelix/engine/plain_file.h"

namespace psx::reelix {

class SectorStore {
 public:
  enum class Kind { kNone, kRiffFile, kCdFile };

  // The local file when it begins with "RIFF", else the path looked up through `cd_files`.
  // With `require_local_file` a path that is no local file fails at once.
  bool open(const std::string& path, const CdFileFactory& cd_files, bool require_local_file);
  // The path on the disc, whatever the local file holds.
  bool open_cd(const std::string& path, const CdFileFactory& cd_files);
  void close();

  Kind kind() const { return kind_; }
  std::uint64_t sector_count() const;
  // Up to `count` sectors from `first` into out[0..]; returns how many were read (fewer at
  // the end of the file, 0 when the drive fails).
  std::size_t load(std::uint64_t first, std::size_t count, RawSector* out);
  bool read(std::uint64_t index, RawSector& out) { return load(index, 1, &out) == 1; }
  void raw_block_size(bool on);

 private:
  Kind kind_ = Kind::kNone;
  PlainFile file_;
  std::unique_ptr<CdFile> cd_;
  std::vector<std::uint8_t> burst_;
};

// Sector after sector from the start, read in bursts.
class SequentialSectors {
 public:
  static constexpr std::size_t kBurst = 27;
  explicit SequentialSectors(SectorStore& store) : store_(store), buffer_(kBurst) {}
  // Sector `index`, which must not be below the previous one asked for; null past the end.
  const RawSector* at(std::uint64_t index);

 private:
  SectorStore& store_;
  std::vector<RawSector> buffer_;
  std::uint64_t first_ = 0;
  std::size_t loaded_ = 0;
};

}  // namespace psx::reelix
