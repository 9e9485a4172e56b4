// 24-bit Windows bitmap files: the writer behind "Save BMP" and a small reader for tests and
// tools that need pictures back.
//
// File layout written: 14-byte file header ("BM", file size, 0, pixel offset 54), 40-byte
// information header (width, positive height = bottom-up rows, 1 plane, 24 bits, no
// compression, image size), then the rows from the bottom line up, 3 bytes per pixel
// (blue, green, red), each row padded with zero bytes to a multiple of 4.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace psx::platform {

enum class PixelLayout {
  Bgr24,   // blue, green, red
  Bgrx32,  // blue, green, red, unused
};

enum class RowOrder {
  TopDown,   // the first row in memory is the top line
  BottomUp,  // the first row in memory is the bottom line (the decoders' bitmaps)
};

// A picture somewhere in memory. `bytes` starts at the first pixel of the first row in
// memory and must hold `height` rows `stride` bytes apart, so a part of a larger buffer is
// described by a sub-span with the larger buffer's stride.
struct PictureView {
  std::span<const std::uint8_t> bytes;
  int width = 0;
  int height = 0;
  std::size_t stride = 0;
  PixelLayout layout = PixelLayout::Bgrx32;
  RowOrder order = RowOrder::BottomUp;
};

inline constexpr std::size_t kBmpHeadersSize = 54;

// Bytes per row in a 24-bit file: 3 × width rounded up to a multiple of 4.
constexpr std::size_t bmp_row_stride(int width) { return (3 * static_cast<std::size_t>(width) + 3) / 4 * 4; }

enum class BmpWriteResult {
  Ok,
  InvalidPicture,  // empty, too large for the format, or rows outside `bytes`
  IoError,         // the file could not be created or written completely
};

// The whole file in memory.
BmpWriteResult encode_bmp24(const PictureView& picture, std::vector<std::uint8_t>& file);

// Creates or truncates `path` and writes the file. After an I/O error a partial regular file
// is removed.
BmpWriteResult write_bmp24(const std::filesystem::path& path, const PictureView& picture);

// A picture read back: top-down rows of 3 × width bytes (blue, green, red), no padding.
struct BmpPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgr;

  std::array<std::uint8_t, 3> pixel(int x, int y) const;  // y = 0 is the top line
  PictureView view() const;
};

enum class BmpReadResult {
  Ok,
  IoError,      // the file could not be read
  Malformed,    // not a bitmap file, or its fields contradict its size
  Unsupported,  // a bitmap, but not an uncompressed 24- or 32-bit one
};

// Reads uncompressed 24- and 32-bit files, bottom-up or top-down (negative height).
BmpReadResult decode_bmp(std::span<const std::uint8_t> file, BmpPicture& picture);
BmpReadResult read_bmp(const std::filesystem::path& path, BmpPicture& picture);

}  // namespace psx::platform
