// Vidmora's frame decoder: MDEC frame -> 32-bit frame buffer (top-down rows, the movie's
// size rounded up to multiples of 16), or straight into a 24-bit picture at the movie's
// size, with the gamma curve applied to the luminance.
// Two paths: the integer path (Chen-Wang IDCT) and the "MMX" path (AAN on 16-bit lanes,
// kernels from mmx_kernels.h), picked by the processor check.
//
// A macroblock whose reading fails is not transformed: the pixels of the last macroblock
// converted (kept across frames) are placed again, and reading goes on where it stopped.
// Callers that decode frames out of order read that carried macroblock from the
// previous frame's decoder and patch the leading failed ones (see leading_failures).
//
// One decoder per thread; it owns its frame buffer.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "formats/mdec_bitreader.h"
#include "formats/mdec_entropy.h"
#include "vidmora/core/mmx_kernels.h"
#include "vidmora/core/sector_tests.h"
#include "vidmora/core/zeroed_bytes.h"

namespace psx::vidmora {

enum class DecodePath { Integer, Mmx };

// The MMX path when the processor reports MMX, else the integer path.
DecodePath processor_decode_path();

// entry i = trunc(255 x (i / 255) ^ (g / 100)), computed in double precision.
GammaTable make_gamma_table(int g);

// Where decode_frame(frame, target) puts its pixels: 24-bit ones (blue, green, red) of a
// picture of width x height, row 0 at `row0` and each next row `stride` bytes on
// (negative for a bottom-up picture).
struct BgrTarget {
  std::uint8_t* row0;
  std::ptrdiff_t stride;
  int width;
  int height;
};

class FrameDecoder {
 public:
  // Throws std::bad_alloc when the frame buffer cannot be had.
  FrameDecoder(int width, int height, DecodePath path, ConvertMode mode,
               const MmxKernels& kernels = mmx_kernels());

  void set_gamma(const GammaTable& gamma);
  void decode_frame(std::span<const std::uint8_t> frame);
  // The same pixels, cropped, straight into `target`; pixels() stays as it was. Failing
  // macroblocks and the carried one behave as in decode_frame(frame).
  void decode_frame(std::span<const std::uint8_t> frame, const BgrTarget& target);

  int width16() const { return width16_; }
  int height16() const { return height16_; }
  std::size_t stride() const { return static_cast<std::size_t>(width16_) * 4; }
  std::span<const std::uint8_t> pixels() const { return pixels_; }

  // The macroblock that a failing one repeats; carried from frame to frame.
  const Tile& carried_tile() const { return tile_; }
  void set_carried_tile(const Tile& tile) { tile_ = tile; }
  // Macroblocks of the last frame, in decoding order, that failed before the first that
  // decoded (all of them when none did).
  int leading_failures() const { return leading_failures_; }
  int macroblock_count() const { return (width16_ / 16) * (height16_ / 16); }
  // Puts `tile` at the macroblock of decoding-order index `index`.
  void place_tile(int index, const Tile& tile);

 private:
  struct FrameBufferOutput;
  struct PictureOutput;
  template <class Output>
  void decode_into(std::span<const std::uint8_t> frame, Output& output);
  // Bits: mdec::BitReader (the integer path) or StreamBits (read_block_fast, the same
  // results).
  template <class Bits, class Output>
  void decode_macroblocks(Bits& bits, int version, const std::int32_t* table, Output& output);
  // Reads the six blocks' coefficients into blocks_; false when reading fails.
  template <class Sink, class Bits>
  bool read_macroblock(Bits& bits, int version, mdec::DcPredictors& dc, const std::int32_t* table);
  // Transforms into `samples` (the luma through the curve) and returns true, or returns
  // false when reading fails.
  template <class Bits>
  bool decode_macroblock(Bits& bits, int version, mdec::DcPredictors& dc, const std::int32_t* table,
                         MacroblockSamples& samples);
  void to_bgrx(const MacroblockSamples& samples, std::uint8_t* out, std::size_t out_stride) const;
  void to_bgr(const MacroblockSamples& samples, std::uint8_t* out, std::ptrdiff_t out_stride) const;
  std::uint8_t* macroblock_at(int index);
  // The luma blocks through the curve (the neutral curve of 100 changes nothing).
  void apply_gamma(MacroblockSamples& samples) const;

  int width16_;
  int height16_;
  DecodePath path_;
  ConvertMode mode_;
  const MmxKernels& kernels_;
  GammaTable gamma_;
  bool gamma_is_identity_ = false;
  ZeroedBytes pixels_;
  std::vector<std::uint8_t> stream_;  // the frame's bitstream for StreamBits
  Tile tile_{};
  int leading_failures_ = 0;
  MacroblockBlocks blocks_{};
  std::array<MacroblockSamples, 2> samples_{};
};

}  // namespace psx::vidmora
