/*
 * Decodes one compressed frame, macroblock by macroblock, into the decoder's 32-bit buffer or
 * straight into a 24-bit picture. decode_frame() picks an output type, decode_into() builds the
 * dequantising table and the bit reader, and decode_macroblocks() walks the frame, replacing
 * macroblocks that fail. Each macroblock goes through coefficient reading, inverse transform,
 * gamma and colour conversion, with path_ choosing integer code or the MMX kernels. The tile kept
 * at the end of a frame serves the next one, and the working blocks are members, so a decoder
 * serves one thread at a time and expects frames in order unless the caller sets the tile.
 */
#include "vidmora/core/frame_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "formats/mdec_decoder.h"
#include "platform/cpu/cpu_features.h"
#include "vidmora/core/mdec_block.h"
#include "vidmora/core/mdec_block_fast.h"
#include "vidmora/core/output_picture.h"

namespace psx::vidmora {

DecodePath processor_decode_path() {
  return platform::detect_cpu_features().mmx ? DecodePath::Mmx : DecodePath::Integer;
}

// Each entry is 255 * (i / 255) ^ (g / 100), cut rather than rounded: for g = 200, entry 128 is
// 64.25 and becomes 64. Values of g above 100 darken, below 100 brighten.
GammaTable make_gamma_table(int g) {
  GammaTable t{};
  for (int i = 0; i < 256; ++i)
    t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(255.0 * std::pow(i / 255.0, g / 100.0));
  return t;
}

namespace {

// 321 becomes 336 and 320 stays; zero or less gives 0, which leaves the decoder with an empty
// frame.
int round_up16(int v) { return v > 0 ? (v + 15) / 16 * 16 : 0; }

// Integer path: (scan x table) >> 4, the DC passing unchanged (its entry is 16).
struct IntegerSink {
  const std::int32_t* table;
  Block& f;
  void dc(std::int16_t v) { f[0] = static_cast<std::int16_t>((v * table[0]) >> 4); }
  // k counts in scan order, as the table does; only the destination is turned into raster order.
  // The shift rounds down: level 3 with entry 40 gives 120 >> 4 = 7, level -3 gives -8.
  void ac(int k, std::int16_t level) {
    f[mdec::kZigzagToRaster[static_cast<std::size_t>(k)]] =
        static_cast<std::int16_t>((level * table[k]) >> 4);
  }
};

// MMX path: the 16-bit product, doubled, low four bits cleared.
inline std::int16_t mmx_dequantize(std::int16_t v, std::int32_t entry) {
  // Cut to 16 bits, so a large product wraps instead of saturating: 900 * 40 = 36000 becomes
  // -29536.
  const auto product = static_cast<std::int16_t>(v * static_cast<std::int16_t>(entry));
  // Level 3 with entry 40 gives 240, where the integer path stores 7: this scale is 32 times
  // larger and keeps one more bit. Blocks filled this way therefore go only to the kernels'
  // transform, not to idct_chen_wang().
  return static_cast<std::int16_t>(static_cast<std::int16_t>(product * 2) & 0xFFF0);
}
struct MmxSink {
  const std::int32_t* table;
  Block& f;
  void dc(std::int16_t v) { f[0] = mmx_dequantize(v, table[0]); }
  void ac(int k, std::int16_t level) {
    f[mdec::kZigzagToRaster[static_cast<std::size_t>(k)]] = mmx_dequantize(level, table[k]);
  }
};

std::uint8_t clamp_byte(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// Integer path colour conversion: 12-bit fixed point, the luma already through the curve;
// pixels of `Bytes` bytes (a fourth byte is left as it is).
template <int Bytes>
void yuv_to_integer(const MacroblockSamples& mb, std::uint8_t* pixels, std::ptrdiff_t stride) {
  for (int row = 0; row < 16; ++row) {
    std::uint8_t* out = pixels + static_cast<std::ptrdiff_t>(row) * stride;
    for (int col = 0; col < 16; ++col) {
      // Blocks 2 to 5 are the four luma quarters, and one chroma sample covers 2 x 2 pixels. Row
      // 5, column 10 reads block 3 at 5 * 8 + 2 = 42 and chroma at 2 * 8 + 5 = 21.
      const SampleBlock& luma = mb[static_cast<std::size_t>(2 + (row >> 3) * 2 + (col >> 3))];
      const std::int32_t y = luma[static_cast<std::size_t>((row & 7) * 8 + (col & 7))];
      const auto chroma = static_cast<std::size_t>((row >> 1) * 8 + (col >> 1));
      const std::int32_t v = mb[0][chroma] - 128;
      const std::int32_t u = mb[1][chroma] - 128;
      std::uint8_t* pixel = out + Bytes * col;
      // Blue, green, red, with factors scaled by 4096: y = 100 and u = 10 give (409600 + 72580) >>
      // 12 = 117 for blue. Sums can leave 0..255, hence the clamp.
      pixel[0] = clamp_byte((y * 4096 + 7258 * u) >> 12);
      pixel[1] = clamp_byte((y * 4096 - 1408 * u - 2926 * v) >> 12);
      pixel[2] = clamp_byte((y * 4096 + 5743 * v) >> 12);
    }
  }
}

}  // namespace

// The buffer holds whole macroblocks at four bytes a pixel. Its size is computed from width16_ and
// height16_, so those members must be declared before pixels_.
FrameDecoder::FrameDecoder(int width, int height, DecodePath path, ConvertMode mode,
                           const MmxKernels& kernels)
    : width16_(round_up16(width)),
      height16_(round_up16(height)),
      path_(path),
      mode_(mode),
      kernels_(kernels),
      pixels_(static_cast<std::size_t>(width16_) * static_cast<std::size_t>(height16_) * 4) {
  set_gamma(make_gamma_table(100));
}

// Macroblocks run down the columns: in a frame 240 high, with 15 to a column, index 17 is column
// 1, row 2. The frame must have at least one macroblock row, as the row count is the divisor.
std::uint8_t* FrameDecoder::macroblock_at(int index) {
  const int rows = height16_ / 16;
  const int x = index / rows, y = index % rows;
  return pixels_.data() + static_cast<std::size_t>(16 * y) * stride() +
         static_cast<std::size_t>(x) * kTileStride;
}

void FrameDecoder::place_tile(int index, const Tile& tile) {
  // Without a macroblock row macroblock_at() would divide by zero.
  if (height16_ < 16) return;
  std::uint8_t* to = macroblock_at(index);
  for (std::size_t r = 0; r < 16; ++r)
    std::memcpy(to + r * stride(), tile.data() + r * kTileStride, kTileStride);
}

void FrameDecoder::set_gamma(const GammaTable& gamma) {
  gamma_ = gamma;
  gamma_is_identity_ = true;
  // Only a table that maps every value to itself counts as identity; apply_gamma() then skips its
  // pass over the samples.
  for (std::size_t i = 0; i < 256; ++i) gamma_is_identity_ = gamma_is_identity_ && gamma[i] == i;
}

void FrameDecoder::apply_gamma(MacroblockSamples& samples) const {
  if (gamma_is_identity_) return;
  // Only the luma blocks go through the curve; blocks 0 and 1 hold the colour differences.
  for (std::size_t b = 2; b < 6; ++b)
    for (auto& v : samples[b]) v = gamma_[v];
}

template <class Sink, class Bits>
bool FrameDecoder::read_macroblock(Bits& bits, int version, mdec::DcPredictors& dc,
                                   const std::int32_t* table) {
  // The reader and predictors in locals for the whole macroblock: the stores of the
  // coefficients could otherwise alias them.
  Bits r = bits;
  mdec::DcPredictors predictors = dc;
  bool ok = true;
  // Stops at the first block that fails, since the blocks follow one another in the bit stream.
  for (std::size_t b = 0; b < 6 && ok; ++b) {
    Sink sink{table, blocks_[b]};
    if constexpr (std::is_same_v<Bits, StreamBits>) {
      ok = read_block_fast(r, version, mdec::kMacroblockComponents[b], predictors, sink);
    } else {
      ok = read_block(r, version, mdec::kMacroblockComponents[b], predictors, sink);
    }
  }
  // Stored back after a failure too, so the next macroblock reads on from where this one stopped,
  // with the predictors as they then are.
  bits = r;
  dc = predictors;
  return ok;
}

// On failure `samples` is left untouched, because it is written only after all six blocks have
// been read.
template <class Bits>
bool FrameDecoder::decode_macroblock(Bits& bits, int version, mdec::DcPredictors& dc,
                                     const std::int32_t* table, MacroblockSamples& samples) {
  // Copied from a constant, which compilers make vector stores of: a fill becomes a string
  // store whose start-up costs more than the clearing.
  static constexpr Block kZero{};
  // The sinks store only the coefficients they are handed, so values of the previous macroblock
  // would otherwise remain in the gaps.
  for (Block& block : blocks_) std::memcpy(block.data(), kZero.data(), sizeof block);
  const bool ok = path_ == DecodePath::Integer ? read_macroblock<IntegerSink>(bits, version, dc, table)
                                               : read_macroblock<MmxSink>(bits, version, dc, table);
  if (!ok) return false;
  if (path_ == DecodePath::Integer) {
    for (std::size_t b = 0; b < 6; ++b) {
      idct_chen_wang(blocks_[b]);
      // Turns the signed result into a 0..255 sample: -20 becomes 88, while 70 would be 268 and is
      // clamped to 255.
      for (std::size_t i = 0; i < 64; ++i)
        samples[b][i] = clamp_byte(static_cast<std::int16_t>(blocks_[b][i] * 2) + 128);
    }
  } else {
    kernels_.idct_macroblock(blocks_, samples);
  }
  apply_gamma(samples);
  return true;
}

void FrameDecoder::to_bgrx(const MacroblockSamples& samples, std::uint8_t* out,
                           std::size_t out_stride) const {
  if (path_ == DecodePath::Integer) {
    yuv_to_integer<4>(samples, out, static_cast<std::ptrdiff_t>(out_stride));
  } else {
    kernels_.yuv_to_bgrx(samples, out, out_stride);
  }
}

void FrameDecoder::to_bgr(const MacroblockSamples& samples, std::uint8_t* out,
                          std::ptrdiff_t out_stride) const {
  if (path_ == DecodePath::Integer) {
    yuv_to_integer<3>(samples, out, out_stride);
  } else {
    kernels_.yuv_to_bgr(samples, out, out_stride);
  }
}

// Into the decoder's own 32-bit frame buffer; a failing macroblock copies the pixels of
// the last good one there.
struct FrameDecoder::FrameBufferOutput {
  FrameDecoder& d;
  // One sample set is enough here, as a repeat copies finished pixels.
  MacroblockSamples& samples() { return d.samples_[0]; }
  void put(int m) { d.to_bgrx(d.samples_[0], d.macroblock_at(m), d.stride()); }
  void repeat(int m, int good) {
    std::uint8_t* out = d.macroblock_at(m);
    const std::uint8_t* from = d.macroblock_at(good);
    for (std::size_t r = 0; r < 16; ++r)
      std::memcpy(out + r * d.stride(), from + r * d.stride(), kTileStride);
  }
  void place_carried(int m) { d.place_tile(m, d.tile_); }
  // Copied out of the frame buffer because the next frame overwrites those pixels.
  void keep_last(int good) {
    const std::uint8_t* from = d.macroblock_at(good);
    for (std::size_t r = 0; r < 16; ++r)
      std::memcpy(d.tile_.data() + r * kTileStride, from + r * d.stride(), kTileStride);
  }
};

// Into a 24-bit picture, cropped to its size. The samples of the last good macroblock are
// kept (two sets, taking turns), so a failing one and the carried tile are converted
// from them.
struct FrameDecoder::PictureOutput {
  FrameDecoder& d;
  const BgrTarget& target;
  std::size_t current = 0;
  MacroblockSamples& samples() { return d.samples_[current]; }
  // Switching sets only after a success keeps the last good samples in the other one. If
  // macroblock 0 succeeds in set 0 and macroblock 1 fails in set 1, repeat() converts set 0 again.
  void put(int m) {
    convert(m, d.samples_[current]);
    current ^= 1;
  }
  void repeat(int m, int) { convert(m, d.samples_[current ^ 1]); }
  void place_carried(int m) {
    const Corner c = corner(m);
    for (int r = 0; r < c.rows; ++r)
      copy_bgrx_to_bgr(d.tile_.data() + static_cast<std::size_t>(r) * kTileStride, c.at + r * target.stride,
                       c.columns);
  }
  // Converted to 32 bits so that the carried tile has the same layout whichever output produced
  // it.
  void keep_last(int) { d.to_bgrx(d.samples_[current ^ 1], d.tile_.data(), kTileStride); }

  struct Corner {
    std::uint8_t* at;
    int rows, columns;  // inside the picture
  };
  // In a picture 232 high the macroblock at y = 224 has 8 rows inside; one wholly outside gets 0.
  // The stride may be negative, for a picture stored bottom row first, so the offset is computed
  // signed.
  Corner corner(int m) const {
    const int mb_rows = d.height16_ / 16;
    const int x = 16 * (m / mb_rows), y = 16 * (m % mb_rows);
    return {target.row0 + static_cast<std::ptrdiff_t>(y) * target.stride + 3 * x,
            std::clamp(target.height - y, 0, 16), std::clamp(target.width - x, 0, 16)};
  }
  void convert(int m, const MacroblockSamples& samples) {
    const Corner c = corner(m);
    if (c.rows == 16 && c.columns == 16) return d.to_bgr(samples, c.at, target.stride);
    if (c.rows <= 0 || c.columns <= 0) return;
    // The converters write a full 16 x 16 pixels, so a macroblock cut by the edge goes through
    // this tile and only its visible part is copied.
    std::array<std::uint8_t, 16 * 48> tile;
    d.to_bgr(samples, tile.data(), 48);
    for (int r = 0; r < c.rows; ++r)
      std::memcpy(c.at + r * target.stride, tile.data() + 48 * r, 3 * static_cast<std::size_t>(c.columns));
  }
};

template <class Output>
void FrameDecoder::decode_into(std::span<const std::uint8_t> frame, Output& output) {
  const mdec::FrameHeader header = mdec::read_frame_header(frame, mode_ == ConvertMode::Ff7);
  const int version = static_cast<std::int16_t>(header.version);
  std::int32_t table[64];
  // The DC entry is not multiplied by the frame's quantiser scale; the other 63 are, and they are
  // laid out in scan order as the sinks index them.
  table[0] = mdec::kBaseQuant[0];
  for (std::size_t k = 1; k < 64; ++k)
    table[k] = mdec::kBaseQuant[mdec::kZigzagToRaster[k]] * header.quantiser_scale;
  // The integer path reads with the shared reader, the other from a copy in big-endian
  // order (the same bits).
  if (path_ == DecodePath::Integer) {
    mdec::BitReader bits(frame, header.bitstream_offset);
    decode_macroblocks(bits, version, table, output);
  } else {
    StreamBits bits = copy_bitstream(frame, header.bitstream_offset, stream_);
    decode_macroblocks(bits, version, table, output);
  }
}

template <class Bits, class Output>
void FrameDecoder::decode_macroblocks(Bits& bits, int version, const std::int32_t* table, Output& output) {
  // The predictors start afresh for each frame and then run on from macroblock to macroblock.
  mdec::DcPredictors dc;
  leading_failures_ = 0;
  // A failing macroblock repeats the last one converted: in this frame when there is one,
  // else the one carried from the frame before.
  int last_good = -1;
  const int count = macroblock_count();
  // If macroblocks 0 and 1 fail, 2 succeeds and 3 fails, leading_failures_ is 2, the first two get
  // the carried tile and 3 repeats 2.
  for (int m = 0; m < count; ++m) {
    if (decode_macroblock(bits, version, dc, table, output.samples())) {
      output.put(m);
      last_good = m;
    } else if (last_good < 0) {
      ++leading_failures_;
      output.place_carried(m);
    } else {
      output.repeat(m, last_good);
    }
  }
  // When nothing decoded, the tile from before this frame stays in place for the next.
  if (last_good >= 0) output.keep_last(last_good);
}

void FrameDecoder::decode_frame(std::span<const std::uint8_t> frame) {
  FrameBufferOutput output{*this};
  decode_into(frame, output);
}

// Leaves the decoder's own 32-bit buffer as it was; a caller that needs those pixels has to use
// the other overload.
void FrameDecoder::decode_frame(std::span<const std::uint8_t> frame, const BgrTarget& target) {
  PictureOutput output{*this, target};
  decode_into(frame, output);
}

}  // namespace psx::vidmora
