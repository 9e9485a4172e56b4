// Zorvel's two decoders of the MDEC bitstream: the integer one and the fast ("MMX") one
// on 16-bit lanes. Both read the same bitstream the same way (header bytes 4-6 only, the
// bitstream from byte 8, no early end of the frame) and always decode mbw x mbh
// macroblocks, column by column, taking whatever bits follow; bits past the end of the
// frame read as zero. They differ in dequantisation and inverse transform and need not
// agree bit for bit.
#pragma once

#include <bit>
#include <cstdint>
#include <span>

#include "formats/mdec_bitreader.h"
#include "formats/mdec_entropy.h"
#include "zorvel/core/decoder_kernels.h"
#include "zorvel/core/picture.h"

namespace psx::zorvel {

enum class DecoderKind : std::uint8_t { Integer, Mmx };

// What the processor check at start-up picks: the fast decoder when CPUID reports MMX.
DecoderKind select_decoder(const CpuFeatures& cpu);

struct FrameHeader {
  std::uint16_t scale = 0;   // bytes 4-5
  std::uint8_t version = 0;  // byte 6
  static FrameHeader read(std::span<const std::uint8_t> frame);
};

// A block's coefficients in zigzag order, [0] the DC value.
using Coefficients = std::array<std::int16_t, 64>;

// One block as Zorvel reads it, handing the coefficients to `sink`: sink.dc(value) once,
// then sink.ac(zigzag_position, level) for each level stored (positions 1..63). Versions
// 0-2: 10-bit DC; 3: size code and difference against the component's predictor; above 3:
// no DC bits, the DC is the predictor. A DC size code that matches nothing also gives the
// predictor. The block ends at the end-of-block code, at twelve zero bits (left unread),
// or at the first other code read once the position has passed 63 (read, not applied).
template <class Sink>
void read_block(mdec::BitReader& bits, int version, mdec::Component component, mdec::DcPredictors& dc,
                Sink& sink);
// The same into 64 coefficients in zigzag order.
void read_block(mdec::BitReader& bits, int version, mdec::Component component, mdec::DcPredictors& dc,
                Coefficients& zigzag);

// Integer decoder steps, in 32-bit arithmetic (products wrap).
using Block32 = std::array<std::int32_t, 64>;  // raster order
// DC' = (DC x 16) >> 5; AC' = (level x Q x scale) >> 5, at the natural position.
void dequantize_integer(const Coefficients& zigzag, std::uint16_t scale, Block32& out);
// Columns then rows; the passes shift by 9 and 16.
void idct_integer(Block32& block);
// Fast decoder dequantisation, 16-bit wrap-around: DC' = DC x 32, AC' = Q x scale x level
// x 2; 64 times the integer decoder's values.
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
  void decode_integer(std::span<const std::uint8_t> frame, int mbw, int mbh,
                      const PictureBuffer& target) const;
  void decode_fast(std::span<const std::uint8_t> frame, int mbw, int mbh, const PictureBuffer& target) const;

  DecoderKind kind_;
  DecoderKernels kernels_;
};

// DecodeFrame: takes the memory from the target, decodes, gives it back.
void decode_frame(const FrameDecoder& decoder, std::span<const std::uint8_t> frame,
                  const PictureGeometry& geometry, PictureTarget& target);

namespace detail {

inline std::int16_t read_dc(mdec::BitReader& bits, int version, mdec::Component component,
                            mdec::DcPredictors& dc) {
  if (version <= 2) return mdec::sign_extend<mdec::kDcBits>(bits.read(mdec::kDcBits));
  std::int16_t value = dc.of(component);
  if (version == 3) mdec::decode_dc(bits, version, component, dc, value);
  return value;
}

}  // namespace detail

template <class Sink>
void read_block(mdec::BitReader& bits, int version, mdec::Component component, mdec::DcPredictors& dc,
                Sink& sink) {
  mdec::BitReader r = bits;  // in registers for the block
  sink.dc(detail::read_dc(r, version, component, dc));
  int position = 1;
  for (;;) {
    const mdec::AcSymbol code = mdec::read_ac_code(r);
    if (code.kind != mdec::AcKind::kLevel || position > 63) break;
    position += code.run;
    if (position <= 63) sink.ac(position, code.level);
    ++position;
  }
  bits = r;
}

}  // namespace psx::zorvel
