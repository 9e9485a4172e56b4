// What the fuzz targets and the seed maker share: a scratch folder per process for the
// readers that take a path, a reader of the fuzzer's bytes, and the small movie that the
// analysis-cache target checks its caches against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/sector.h"

namespace psx::fuzz {

using Bytes = std::vector<std::uint8_t>;

// A folder of this process's own (in /dev/shm when there is one), removed at exit.
const std::string& scratch_dir();
// Writes `bytes` to `name` in the scratch folder and returns the file's path.
std::string write_scratch(const std::string& name, std::span<const std::uint8_t> bytes);

// The fuzzer's bytes, taken from the front; past the end every value reads as 0.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : bytes_(data, size) {}
  std::uint8_t u8();
  std::uint16_t u16();  // little-endian
  // The next line (without its '\n'), up to the end when there is no line break.
  std::string_view line();
  std::span<const std::uint8_t> rest() const { return bytes_.subspan(taken_); }
  std::string_view rest_text() const;

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t taken_ = 0;
};

// A picture size from four bytes: width 1..640, height 1..480 (stored as size - 1).
struct PictureSize {
  int width = 0;
  int height = 0;
};
PictureSize read_picture_size(Input& in);
Bytes encode_picture_size(PictureSize size);

// The movie the ".krz" target opens: a few frames with sound, the same in every process.
std::vector<RawSector> reference_movie();

}  // namespace psx::fuzz
