// Zorvel's two decoders of the MDEC bitstream: the integer one and the fast ("MMX") one
// on 16-bit lanes. Both read the same bitstream the same way (header bytes 4-6 only, the
// bitstream from byte 8, no early end of the frame) and always decode mbw x mbh
// macroblocks, column by column, taking whatever bits follow; bits past the end of the
// frame read as zero. They differ in dequantisation and inverse transform and need not
// agree bit for bit.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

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

// The fast decoder's reader of one frame's bitstream, the bits mdec::BitReader gives from
// the same offset: the words are put in reading order once, so the next bits load straight
// from memory without a branch, and the data is followed by zeros.
class FrameBits {
 public:
  FrameBits(std::span<const std::uint8_t> data, std::size_t byte_offset);
  FrameBits(const FrameBits&) = delete;
  FrameBits& operator=(const FrameBits&) = delete;

  // Where the reading stands; cheap to copy, kept in registers for a block. At least 34
  // bits are valid between blocks.
  struct Cursor {
    const std::uint8_t* bytes;
    std::size_t next;     // first byte not yet loaded (or the limit, past which all is zero)
    std::size_t limit;    // bytes [limit, limit + 8) are zero, as is everything after the frame
    std::uint64_t cache;  // left-aligned: the next bit is bit 63
    int valid;            // bits of `cache` that are the stream's

    // Afterwards 56..63 bits are valid.
    void refill() {
      std::uint64_t w;
      std::memcpy(&w, bytes + next, 8);
      cache |= to_big_endian(w) >> valid;
      next = std::min(next + static_cast<std::size_t>((63 - valid) >> 3), limit);
      valid |= 56;
    }
    std::uint32_t peek32() const { return static_cast<std::uint32_t>(cache >> 32); }
    std::uint32_t peek(int n) const { return static_cast<std::uint32_t>(cache >> (64 - n)); }
    void skip(int n) {
      cache <<= n;
      valid -= n;
    }
    std::uint32_t read(int n) {
      const std::uint32_t v = n == 0 ? 0u : peek(n);
      skip(n);
      return v;
    }
    static std::uint64_t to_big_endian(std::uint64_t w) {
      if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(w);
      return w;
    }
  };
  Cursor& cursor() { return cursor_; }

 private:
  std::vector<std::uint8_t> bytes_;
  Cursor cursor_;
};

// read_block on FrameBits, with the same rules. Returns the zigzag position after the
// last AC code applied (1 when none): the block holds nothing from there on.
template <class Sink>
int read_block(FrameBits& bits, int version, mdec::Component component, mdec::DcPredictors& dc, Sink& sink);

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

// The DC of read_dc, on a cursor holding at least 21 bits.
inline std::int16_t read_dc(FrameBits::Cursor& bits, int version, mdec::Component component,
                            mdec::DcPredictors& dc) {
  if (version <= 2) return mdec::sign_extend<mdec::kDcBits>(bits.read(mdec::kDcBits));
  std::int16_t& predictor = dc.of(component);
  if (version != 3) return predictor;
  const mdec::detail::DcSizeEntry e =
      component == mdec::Component::kLuma
          ? mdec::detail::kDcSizeLumaLookup[bits.peek(mdec::detail::kLumaSizeBits)]
          : mdec::detail::kDcSizeChromaLookup[bits.peek(mdec::detail::kChromaSizeBits)];
  if (e.size == mdec::detail::kNoSize) return predictor;
  bits.skip(e.length);
  const int size = e.size;
  const auto v = static_cast<std::int32_t>(bits.read(size));
  std::int32_t difference = 0;
  if (size > 0) difference = (v >> (size - 1)) ? v : v - (1 << size) + 1;
  predictor = static_cast<std::int16_t>(predictor + 4 * difference);
  return predictor;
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

static_assert(mdec::detail::kRunEndOfBlock > 63, "end of block must end the block as a run past 63 does");

// Inlined where it is called, so that each of a macroblock's blocks has its own branches.
template <class Sink>
[[gnu::always_inline]] inline int read_block(FrameBits& bits, int version, mdec::Component component,
                                             mdec::DcPredictors& dc, Sink& sink) {
  namespace t = mdec::detail;
  // Between blocks at least 34 bits are valid, enough for the DC.
  FrameBits::Cursor r = bits.cursor();
  sink.dc(detail::read_dc(r, version, component, dc));
  r.refill();
  int position = 1;
  for (;;) {
    // At least 34 bits are valid before the refill, so the code's bits are already there
    // and its lookup need not wait for the refill.
    const std::uint32_t top = r.peek32();
    t::AcEntry e = t::kShortLookup[r.peek(t::kShortCodeBits)];
    r.refill();
    if (e.length == 0) {
      const int zeros = std::countl_zero(top);
      if (zeros >= mdec::kInvalidZeroRun) break;  // left unread
      if (zeros == t::kEscapeZeros) {
        constexpr int kEscapeLength = 6 + mdec::kEscapeRunBits + mdec::kEscapeLevelBits;
        const std::uint32_t code = top >> (32 - kEscapeLength);
        e = {static_cast<std::uint8_t>((code >> mdec::kEscapeLevelBits) & ((1u << mdec::kEscapeRunBits) - 1)),
             kEscapeLength, mdec::sign_extend<mdec::kEscapeLevelBits>(code)};
      } else {
        e = t::kAcLookup.entries[t::kAcGroups.offset[zeros] +
                                 ((top << (zeros + 1)) >> (32 - t::kAcGroups.width[zeros]))];
      }
    }
    r.skip(e.length);
    if ((e.run | position) > 63) break;  // end of block (run 255), or a code past 63: read, not applied
    position += e.run;
    if (position <= 63) sink.ac(position, e.level);
    ++position;
  }
  bits.cursor() = r;
  return position;
}

}  // namespace psx::zorvel
