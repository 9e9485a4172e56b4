// Uncompressed Targa output of the console converters: the 18-byte header record
// `tgahead`, the pixel conversions and the bottom-row-first copy of a picture.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "consoletools/common/byte_reader.h"

namespace psx::consoletools {

inline constexpr std::size_t kTgaHeaderSize = 18;
inline constexpr std::uint64_t kTgaMaxSide = 0xFFFF;  // Width and Height are 16-bit fields

// Field names follow the Targa layout; values are written byte by byte, low byte first.
struct tgahead {
  std::uint8_t IDLen = 0;
  std::uint8_t CMapType = 0;
  std::uint8_t ImageType = 2;  // uncompressed true colour
  std::uint16_t CMapStart = 0;
  std::uint16_t CMapLen = 0;
  std::uint8_t CMapDepth = 0;
  std::uint16_t XOff = 0;
  std::uint16_t YOff = 0;
  std::uint16_t Width = 0;
  std::uint16_t Height = 0;
  std::uint8_t PixDepth = 0;
  std::uint8_t ImgDescript = 0;  // origin bit clear: rows are stored bottom row first
};

// 16-bit pictures get PixDepth 16 with one attribute bit, 24-bit ones PixDepth 24;
// any other depth leaves PixDepth and ImgDescript 0.
tgahead make_tgahead(std::uint16_t width, std::uint16_t height, int depth);
std::array<std::uint8_t, kTgaHeaderSize> encode_tgahead(const tgahead& header);

// Console 16-bit colour (red in bits 0-4, blue in 10-14) to Targa's (blue low, red high);
// green and the semi-transparency bit stay in place.
constexpr std::uint16_t psx_to_tga16(std::uint16_t in) {
  return static_cast<std::uint16_t>(((in >> 10) & 0x1F) | (in & 0x3E0) | ((in & 0x1F) << 10) | (in & 0x8000));
}
// Both spans hold the same number of bytes; a trailing odd byte is dropped.
void convert_row_16(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);
// Red, green, blue per pixel in, blue, green, red out.
void convert_row_24(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

// Where a picture's rows lie in the input, top row first.
struct PixelRows {
  std::uint64_t data_start = 0;
  std::uint64_t stride = 0;  // distance between row starts
  std::uint64_t width = 0;   // pixels
  std::uint64_t height = 0;  // lines
  int depth = 0;             // bits per pixel; pixels are copied for 16 and 24 only

  bool copies_pixels() const { return depth == 16 || depth == 24; }
  std::uint64_t row_bytes() const { return width * static_cast<std::uint64_t>(depth / 8); }
  std::uint64_t numbytes() const { return row_bytes() * height; }
  // Whether every byte the copy reads lies inside an input of `size` bytes.
  bool fits_in(std::uint64_t size) const;
};

// Writes the Targa file `dest_name`: header, then (for 16/24-bit) the byte-count line and
// the rows bottom row first. Refuses, before creating the file, a picture larger than Targa
// can describe, one whose rows reach past the end of the input, and a 16/24-bit picture
// of no pixels. Prints the error line and
// returns false on failure; no partial file is left behind. The output is closed on return.
bool write_targa(InputStream& in, const char* source_name, const char* dest_name, const PixelRows& rows);

}  // namespace psx::consoletools
