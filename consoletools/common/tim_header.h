// The header of a TIM picture as GLIMVEX and CARVELT read it.
#pragma once

#include <cstdint>

#include "consoletools/common/byte_reader.h"

namespace psx::consoletools {

inline constexpr std::uint16_t kTimId = 0x10;  // low byte of the first 16-bit value

struct TimHeader {
  std::uint16_t flag = 0;
  std::uint32_t clut_length = 0;  // stored length of the colour-table block, 0 without one
  std::uint16_t width_units = 0;  // row length in 16-bit units
  std::uint16_t height = 0;
  std::uint64_t pixel_offset = 0;  // byte offset of the first pixel row in the file

  int mode() const { return flag & 7; }
  bool has_clut() const { return (flag & 8) != 0; }
};

// Reads on from just after the first 16-bit value up to the pixel data, stepping over the
// colour-table block by its stored length when the flag announces one.
TimHeader read_tim_header(InputStream& in);

// 4, 8, 16 or 24 for pixel modes 0-3 (mode 2, 15-bit colour, is stored in 16 bits); 0 otherwise.
int tim_bits_per_pixel(int mode);

// Width in pixels of a row of `width_units` 16-bit units.
inline std::uint32_t tim_width_pixels(std::uint16_t width_units, int bits_per_pixel) {
  return static_cast<std::uint32_t>(width_units) * 16u / static_cast<std::uint32_t>(bits_per_pixel);
}

}  // namespace psx::consoletools
