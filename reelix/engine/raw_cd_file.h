// A file on the disc in the selected drive, found by walking ISO 9660 ourselves and read
// as raw 2352-byte sectors (movie sectors are Mode 2 Form 2, which file access cannot
// return whole).
//
// The walk trusts nothing on the disc (iso9660_walk.h), so a hostile image fails the open
// instead of crashing or hanging.
//
// One RawCdFile per movie source; it uses the caller's AspiSelection, which must outlive it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reelix/engine/aspi_selection.h"

namespace psx::reelix {

// The path as the walk looks it up: drive prefix and one leading separator skipped, split
// at '\' and '/', a-z upper-cased, components cut after 32 characters (the rest starts the
// next one), ";1" after the last.
std::vector<std::string> raw_cd_path_components(std::string_view path);

class RawCdFile {
 public:
  static constexpr std::size_t kComponentLimit = 32;

  explicit RawCdFile(AspiSelection& aspi) : aspi_(aspi) {}
  RawCdFile(const RawCdFile&) = delete;
  RawCdFile& operator=(const RawCdFile&) = delete;
  ~RawCdFile();  // closes an open file (restoring the drive's block size)

  // Finds the file and switches the drive to raw block size; false when already open, not
  // found, or the drive fails.
  bool open(std::string_view path);
  // Absolute positioning; false when `sector` is not below size().
  bool seek(std::uint32_t sector);
  // Reads n raw sectors at the position into `buffer` (n x 2352 bytes) and advances. Returns
  // n, or 0 (position unchanged) when the file is closed, the buffer too small, or the
  // drive fails the read.
  std::uint32_t read(std::span<std::uint8_t> buffer, std::uint32_t n);
  // The file's length in 2048-byte units when open, else 0.
  std::uint32_t size() const { return open_ ? sector_count_ : 0; }
  // In READ(10) mode restores the normal block size.
  void close();
  // READ(10) mode: raw or normal block size; READ CD mode: nothing.
  void raw_block_size(bool on);

  bool is_open() const { return open_; }
  bool vendor_drive() const { return vendor_drive_; }
  std::uint32_t first_sector() const { return first_sector_; }
  std::uint32_t position() const { return position_; }

 private:
  AspiSelection& aspi_;
  bool vendor_drive_ = false;
  bool open_ = false;
  std::uint32_t position_ = 0;
  std::uint32_t first_sector_ = 0;
  std::uint32_t sector_count_ = 0;
};

}  // namespace psx::reelix
