// Reference decoding of an MDEC frame: header, entropy decoding (mdec_entropy.h),
// dequantisation, integer inverse DCT, colour conversion and placement of macroblocks into
// a bottom-up 32-bit BGRX bitmap. Each step is a function of its own so that the other
// pipeline variants can reuse the ones they share. The fast functions give exactly the
// output of the plain `_reference` ones beside them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "formats/mdec_bitreader.h"
#include "formats/mdec_entropy.h"
#include "formats/mdec_tables.h"

namespace psx::mdec {

struct FrameHeader {
  std::uint16_t marker = 0;
  std::int16_t quantiser_scale = 0;
  std::uint16_t version = 0;
  std::size_t bitstream_offset = 8;
};

inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::size_t kAlternativeHeaderDistance = 40;

// Reads the four header words. When word 1 is not the marker and `alternative_position`
// is set, a header 40 bytes further is used if it carries the marker; failing that the
// bitstream starts at byte 44 with the first header's scale and version. Bytes missing
// from a short frame read as zero.
FrameHeader read_frame_header(std::span<const std::uint8_t> frame, bool alternative_position = true);

using Coefficients = std::array<std::int16_t, 64>;  // zigzag order
using RasterBlock = std::array<std::int16_t, 64>;   // dequantised, row after row
using SampleBlock = std::array<std::uint8_t, 64>;   // inverse DCT output, row after row
using QuantMatrix = std::array<std::int16_t, 64>;   // raster order
// Bit r of entry j: the raster block has a non-zero value at row r, column j.
using ColumnRows = std::array<std::uint8_t, 8>;

// Decodes one block into 64 coefficients in zigzag order (unstored positions are zero).
BlockStatus decode_block_coefficients(BitReader& bits, int version, Component component, DcPredictors& dc,
                                      Coefficients& zigzag);

// MY or MC: each base matrix entry times `gain`, truncated toward zero. Entries are
// 16-bit; a product outside that range keeps its low 16 bits.
QuantMatrix component_matrix(double gain);
// SY or SC: entries 1..63 times the quantiser scale (low 16 bits); the DC entry unscaled.
QuantMatrix scaled_matrix(const QuantMatrix& component, std::int16_t quantiser_scale);

inline std::int16_t dequantize_ac(std::int16_t coefficient, std::int16_t scale) {
  return static_cast<std::int16_t>((coefficient * scale) & 0xFFF0);
}
inline std::int16_t dequantize_dc(std::int16_t coefficient, std::int16_t scale) {
  return static_cast<std::int16_t>(((coefficient * scale) & 0xFFF0) + 16);
}
// Zigzag coefficients to the raster block F.
void dequantize(const Coefficients& zigzag, const QuantMatrix& scale, RasterBlock& f);

// The integer inverse DCT: two passes of 32-bit sums with truncating divisions, then
// trunc(v / 512) + 128 clamped to 0..255.
void idct_reference(const RasterBlock& f, SampleBlock& out);
// The same result, skipping the multiplications of zero values; `rows` must list at
// least every non-zero value of `f`.
void idct_sparse(const RasterBlock& f, const ColumnRows& rows, SampleBlock& out);
ColumnRows column_rows(const RasterBlock& f);

// The six inverse-DCT outputs of a macroblock in bitstream order: Cr, Cb, Y0..Y3.
using MacroblockSamples = std::array<SampleBlock, kBlocksPerMacroblock>;

// Where macroblocks go: a bottom-up bitmap of width16 x height16 pixels, 4 bytes per pixel
// (blue, green, red, untouched), row stride width16 x 4.
struct BitmapView {
  std::uint8_t* pixels;
  int width16;
  int height16;
};

// Colour conversion of one macroblock (column mb_x, row mb_y from the top-left) into the
// bitmap; the plain formula per pixel, and a faster form with the same output.
void yuv_to_bgrx_reference(const MacroblockSamples& mb, const BitmapView& bitmap, int mb_x, int mb_y);
void yuv_to_bgrx_fast(const MacroblockSamples& mb, const BitmapView& bitmap, int mb_x, int mb_y);

// Decodes frames into a bitmap of the movie's size rounded up to multiples of 16.
// Macroblocks go column by column; when the bitstream stops, the macroblocks not yet
// decoded keep their previous pixels. Not thread-safe; one instance per movie.
class ReferenceDecoder {
 public:
  ReferenceDecoder(int width, int height);

  // Recomputes MY and MC (neutral settings: 2.0 and 2.0).
  void set_gains(double gy, double gc);
  void decode_frame(std::span<const std::uint8_t> frame);

  std::span<const std::uint8_t> bitmap() const { return bitmap_; }
  std::span<std::uint8_t> bitmap() { return bitmap_; }
  int width16() const { return width16_; }
  int height16() const { return height16_; }
  std::size_t stride() const { return static_cast<std::size_t>(width16_) * 4; }
  const QuantMatrix& luma_matrix() const { return luma_; }
  const QuantMatrix& chroma_matrix() const { return chroma_; }
  // Macroblocks completed by the last decode_frame.
  int macroblocks_decoded() const { return macroblocks_decoded_; }

 private:
  int width16_;
  int height16_;
  QuantMatrix luma_;
  QuantMatrix chroma_;
  std::vector<std::uint8_t> bitmap_;
  int macroblocks_decoded_ = 0;
};

// How many macroblocks decode before the bit position reaches frame_size - 10 bytes or the
// first (Cr) block of a macroblock fails; the header is read at bytes 0-7 only. Used to
// guess a picture size.
int count_macroblocks(std::span<const std::uint8_t> frame, std::size_t frame_size);

// W x H from a macroblock count: the first i (1..39) that divides it into fewer rows than
// columns gives 16 i x 16 (count / i); else 320 x 224 (also when nothing decoded).
void picture_size_from_macroblocks(int macroblocks, int& width, int& height);

}  // namespace psx::mdec
