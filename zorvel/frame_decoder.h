// Zorvel's two decoders of the MDEC bitstream: the integer one and the fast ("MMX") one
// on 16-bit lanes. Both read the same bitstream the same way (header bytes 4-6 only, the
// bitstream from byte 8, no early end of the frame) and always decode mbw x mbh
// macroblocks, column by column, taking whatever bits follow; bits past the end of the
// frame read as zero. They differ in dequantisation and inverse transform and need not
// agree bit for bit.
#pragma once

#include <cstdint>
#include <span>

#include "formats/mdec_bitreader.h"
#include "formats/mdec_entropy.h"
#include "zorvel/decoder_kernels.h"
#include "zorvel/picture.h"

namespace psx::zorvel {

enum class DecoderKind : std::uint8_t { Integer, Mmx };

// What the processor check at start-up picks: the fast decoder when CPUID reports MMX.
DecoderKind select_decoder(const CpuFeatures& cpu);

struct FrameHeader {
  std::uint16_t scale = 0;  // bytes 4-5
  std::uint8_t version = 0;  // byte 6
  static FrameHeader read(std::span<const std::uint8_t> frame);
};

// A block's coefficients in zigzag order, [0] the DC value.
using Coefficients = std::array<std::int16_t, 64>;

// One block as Zorvel reads it. Versions 0-2: 10-bit DC; 3: size code and difference
// against the component's predictor; above 3: no DC bits, the DC is the predictor. A DC
// size code that matches nothing also gives the predictor. The block ends at the
// end-of-block code, at twelve zero bits (left unread), or at the first other code read
// once the position has passed 63 (read, not applied).
void decode_block(mdec::BitReader& bits, int version, mdec::Component component, mdec::DcPredictors& dc,
                  Coefficients& zigzag);

// Integer decoder steps, in 32-bit arithmetic (products wrap).
using Block32 = std::array<std::int32_t, 64>;  // raster order
void dequantize_integer(const Coefficients& zigzag, std::uint16_t scale, Block32& out);
// Columns then rows; the passes shift by 9 and 16.
void idct_integer(Block32& block);
// Fast decoder dequantisation: 16-bit wrap-around, 64 times the integer decoder's values.
void dequantize_fast(const Coefficients& zigzag, std::uint16_t scale, Block16& out);

class FrameDecoder {
 public:
  explicit FrameDecoder(DecoderKind kind, const DecoderKernels& kernels = decoder_kernels())
      : kind_(kind), kernels_(kernels) {}

  DecoderKind kind() const { return kind_; }
  const DecoderKernels& kernels() const { return kernels_; }

  // Not thread-safe across calls on the same target; the decoder itself holds no state.
  void decode(std::span<const std::uint8_t> frame, int mbw, int mbh, const PictureBuffer& target) const;

 private:
  DecoderKind kind_;
  DecoderKernels kernels_;
};

// DecodeFrame: takes the memory from the target, decodes, gives it back.
void decode_frame(const FrameDecoder& decoder, std::span<const std::uint8_t> frame, const PictureGeometry& geometry,
                  PictureTarget& target);

}  // namespace psx::zorvel
