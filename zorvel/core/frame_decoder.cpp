/*
 * Decodes a frame macroblock by macroblock, down each column in turn, either in 32-bit integers or
 * on 16-bit lanes. FrameReading sets up the header, the scaled quantiser and the bit reader, and
 * carries the bit position and DC predictors from block to block. Reading a block passes its
 * coefficients to a sink, which dequantises them into an already zeroed raster block. The integer
 * path then transforms each block and converts the colours in separate steps, while the fast path
 * hands six blocks to one kernel, which writes into the target directly where it can.
 */
#include "zorvel/core/frame_decoder.h"

#include <cstring>
#include <utility>

#include "formats/byte_order.h"
#include "formats/mdec_tables.h"
#include "zorvel/core/yuv_rgb.h"

namespace psx::zorvel {

DecoderKind select_decoder(const CpuFeatures& cpu) {
  return cpu.mmx ? DecoderKind::Mmx : DecoderKind::Integer;
}

FrameHeader FrameHeader::read(std::span<const std::uint8_t> frame) {
  FrameHeader h;
  // A frame too short for a field leaves its default. With scale 0 every AC coefficient
  // dequantises to 0, so only the DC values remain.
  if (frame.size() >= 6) h.scale = read_le16(&frame[4]);
  if (frame.size() >= 7) h.version = frame[6];
  return h;
}

namespace {

// Unsigned products wrap where signed overflow would be undefined; cast back, the bits are those
// of the signed product.
std::uint32_t u32(std::int32_t v) { return static_cast<std::uint32_t>(v); }

// Q x scale per natural position, as each decoder multiplies it: 32-bit for the integer
// decoder, cut to 16 bits for the fast one.
struct ScaledQuant {
  std::array<std::uint32_t, 64> wide;
  std::array<std::uint16_t, 64> narrow;
  std::array<std::uint16_t, 64> narrow_zigzag;  // by zigzag position, not waiting for the raster one
  explicit ScaledQuant(std::uint16_t scale) {
    for (std::size_t z = 0; z < 64; ++z) {
      wide[z] = mdec::kBaseQuant[z] * static_cast<std::uint32_t>(scale);
      // Keeps the product modulo 65536: 80000 becomes 14464.
      narrow[z] = static_cast<std::uint16_t>(wide[z]);
    }
    for (std::size_t k = 0; k < 64; ++k) narrow_zigzag[k] = narrow[mdec::kZigzagToRaster[k]];
  }
};

struct ZigzagSink {
  Coefficients& z;
  void dc(std::int16_t v) { z[0] = v; }
  void ac(int k, std::int16_t level) { z[static_cast<std::size_t>(k)] = level; }
};

// The dequantising sinks write straight into the raster block, which starts zeroed.
struct IntegerSink {
  Block32& out;
  const ScaledQuant& q;
  // The DC uses neither quantiser nor scale. The shift rounds down: 3 gives 1, -3 gives -2.
  void dc(std::int16_t v) { out[0] = (v * 16) >> 5; }
  void ac(int k, std::int16_t level) {
    const std::size_t z = mdec::kZigzagToRaster[static_cast<std::size_t>(k)];
    // The cast back to signed must come before the shift, so that negative values keep their sign:
    // level -2 with a factor of 40 is -80, which gives -3.
    out[z] = static_cast<std::int32_t>(u32(level) * q.wide[z]) >> 5;
  }
};
struct FastSink {
  Block16& out;
  const ScaledQuant& q;
  void dc(std::int16_t v) { out[0] = static_cast<std::int16_t>(u32(v) * 32u); }
  void ac(int k, std::int16_t level) {
    const auto at = static_cast<std::size_t>(k);
    // Level 3 with a factor of 40 gives 240, or 64 x 3.75; the integer sink cuts the same value to
    // 3. Here the fraction survives for the transform.
    out[mdec::kZigzagToRaster[at]] = static_cast<std::int16_t>(q.narrow_zigzag[at] * u32(level) * 2u);
  }
};

template <class Sink, class Block>
void dequantize(const Coefficients& zigzag, std::uint16_t scale, Block& out) {
  const ScaledQuant q(scale);
  Sink sink{out, q};
  // Needed because zero coefficients are skipped below and would otherwise leave old values in the
  // block.
  out.fill(0);
  sink.dc(zigzag[0]);
  for (int k = 1; k < 64; ++k)
    if (zigzag[static_cast<std::size_t>(k)] != 0) sink.ac(k, zigzag[static_cast<std::size_t>(k)]);
}

// 8 values `step` apart; constants are 4096 sqrt(2) cos(k pi / 16).
void idct_integer_1d(std::int32_t* v, int step, int shift) {
  // All eight inputs are copied first, since the results overwrite them in place.
  const std::uint32_t x0 = u32(v[0]), x1 = u32(v[step]), x2 = u32(v[2 * step]), x3 = u32(v[3 * step]);
  const std::uint32_t x4 = u32(v[4 * step]), x5 = u32(v[5 * step]), x6 = u32(v[6 * step]),
                      x7 = u32(v[7 * step]);
  const std::uint32_t a = 4096u * (x0 + x4), b = 4096u * (x0 - x4);
  const std::uint32_t e0 = a + 5352u * x2 + 2217u * x6, e3 = a - 5352u * x2 - 2217u * x6;
  const std::uint32_t e1 = b + 2217u * x2 - 5352u * x6, e2 = b - 2217u * x2 + 5352u * x6;
  const std::uint32_t o0 = 5681u * x1 + 4816u * x3 + 3218u * x5 + 1130u * x7;
  const std::uint32_t o1 = 4816u * x1 - 1130u * x3 - 5681u * x5 - 3218u * x7;
  const std::uint32_t o2 = 3218u * x1 - 5681u * x3 + 1130u * x5 + 4816u * x7;
  const std::uint32_t o3 = 1130u * x1 - 3218u * x3 + 4816u * x5 - 5681u * x7;
  // Outputs k and 7 - k share the same even and odd parts, added for one and subtracted for the
  // other.
  const std::uint32_t y[8] = {e0 + o0, e1 + o1, e2 + o2, e3 + o3, e3 - o3, e2 - o2, e1 - o1, e0 - o0};
  for (int k = 0; k < 8; ++k) v[k * step] = static_cast<std::int32_t>(y[k]) >> shift;
}

}  // namespace

FrameBits::FrameBits(std::span<const std::uint8_t> data, std::size_t byte_offset) {
  // The clamp keeps subspan valid for a frame shorter than the offset; the stream is then empty
  // and reads as zeros.
  const std::span<const std::uint8_t> stream = data.subspan(std::min(byte_offset, data.size()));
  const std::size_t words = (stream.size() + 1) / 2;
  // The eight extra zero bytes let refill load a full 64 bits even when it stands at the limit.
  bytes_.assign(words * 2 + 8, 0);
  // Each word high byte first, four words at a time.
  std::size_t i = 0;
  for (; i + 8 <= stream.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, stream.data() + i, 8);
    constexpr std::uint64_t kLowBytes = 0x00FF00FF00FF00FFull;
    // Swaps the two bytes inside each 16-bit word, which comes out the same on either host byte
    // order.
    w = (w & kLowBytes) << 8 | (w >> 8 & kLowBytes);
    std::memcpy(bytes_.data() + i, &w, 8);
  }
  for (; i + 1 < stream.size(); i += 2) {
    bytes_[i] = stream[i + 1];
    bytes_[i + 1] = stream[i];
  }
  // With 5 bytes left there are 3 words: the last byte goes to index 5 and index 4 stays 0.
  if (stream.size() % 2 != 0) bytes_[stream.size()] = stream.back();  // a last half word, high byte 0
  // The cursor points into bytes_, so the vector must not be resized from here on.
  cursor_ = {bytes_.data(), 0, words * 2, 0, 0};
  // Loads the first 56 bits, as a block's DC is read before any refill of its own.
  cursor_.refill();
}

void read_block(mdec::BitReader& bits, int version, mdec::Component component, mdec::DcPredictors& dc,
                Coefficients& zigzag) {
  // The sink hears only of levels present in the stream, so the other positions must be cleared
  // here.
  zigzag.fill(0);
  ZigzagSink sink{zigzag};
  read_block(bits, version, component, dc, sink);
}

void dequantize_integer(const Coefficients& zigzag, std::uint16_t scale, Block32& out) {
  dequantize<IntegerSink>(zigzag, scale, out);
}

void dequantize_fast(const Coefficients& zigzag, std::uint16_t scale, Block16& out) {
  dequantize<FastSink>(zigzag, scale, out);
}

void idct_integer(Block32& block) {
  // A lone DC of 8 becomes 8 x 4096 >> 9 = 64 down column 0, then 64 x 4096 >> 16 = 4 in all 64
  // places.
  for (int column = 0; column < 8; ++column) {
    std::int32_t* v = block.data() + column;
    bool any = false;
    for (int row = 0; row < 8; ++row) any |= v[row * 8] != 0;
    if (any) idct_integer_1d(v, 8, 9);  // an empty column stays 0
  }
  for (int row = 0; row < 8; ++row) idct_integer_1d(block.data() + row * 8, 1, 16);
}

void FrameDecoder::decode(std::span<const std::uint8_t> frame, int mbw, int mbh,
                          const PictureBuffer& target) const {
  if (kind_ == DecoderKind::Integer) {
    decode_integer(frame, mbw, mbh, target);
  } else {
    decode_fast(frame, mbw, mbh, target);
  }
}

namespace {

// A frame being read: its header, quantiser and bits, and the DC predictors.
template <class Bits>
struct FrameReading {
  // Must stay declared before q: members are initialised in this order, and q takes its scale from
  // the header.
  FrameHeader header;
  ScaledQuant q;
  Bits bits;
  mdec::DcPredictors dc;
  explicit FrameReading(std::span<const std::uint8_t> frame)
      : header(FrameHeader::read(frame)), q(header.scale), bits(frame, 8) {}
  template <class Sink>
  decltype(auto) block(std::size_t b, Sink& sink) {
    // The return type follows the reader: nothing for mdec::BitReader, the end position for
    // FrameBits.
    return read_block(bits, header.version, mdec::kMacroblockComponents[b], dc, sink);
  }
};

}  // namespace

void FrameDecoder::decode_integer(std::span<const std::uint8_t> frame, int mbw, int mbh,
                                  const PictureBuffer& target) const {
  FrameReading<mdec::BitReader> reading(frame);
  MacroblockRgb rgb;
  std::array<Block32, 6> wide;
  for (int x = 0; x < mbw; ++x) {
    for (int y = 0; y < mbh; ++y) {
      for (std::size_t b = 0; b < 6; ++b) {
        // Cleared for every block, because the transform left the previous macroblock's samples
        // here.
        wide[b].fill(0);
        IntegerSink sink{wide[b], reading.q};
        reading.block(b, sink);
        idct_integer(wide[b]);
      }
      colour::macroblock_to_rgb(wide, rgb);
      write_macroblock(rgb, target, x, y);
    }
  }
}

void FrameDecoder::decode_fast(std::span<const std::uint8_t> frame, int mbw, int mbh,
                               const PictureBuffer& target) const {
  FrameReading<FrameBits> reading(frame);
  Macroblock16 blocks;
  for (Block16& b : blocks.blocks) b.fill(0);  // the kernel leaves them zero after each macroblock
  MacroblockBgr clipped;
  // When the corners go straight into the target so does every macroblock, and the lines
  // move on by a fixed step with each column and row.
  const DirectLines origin = direct_lines(target, 0, 0);
  // The size tests come first, so that an empty picture never asks for macroblock -1.
  const bool all_direct = mbw > 0 && mbh > 0 && origin.first != nullptr &&
                          direct_lines(target, mbw - 1, mbh - 1).first != nullptr;
  for (int x = 0; x < mbw; ++x) {
    for (int y = 0; y < mbh; ++y) {
      unsigned shapes = 0;
      // Unrolled: each block's branches are told apart (chroma blocks mostly hold a DC only).
      [&]<std::size_t... B>(std::index_sequence<B...>) {
        // The block number arrives as a type, so b() is a compile-time constant and each block
        // gets its own copy of the reader.
        const auto read = [&](auto b) {
          FastSink sink{blocks.blocks[b()], reading.q};
          const int end = reading.block(b(), sink);
          // The end is one past the last code applied: 1 means no AC at all, and 6 means nothing
          // lies beyond position 5. A final run that overshoots 63 counts as any shape.
          const unsigned shape = end <= 1 ? kDcOnly : end <= 6 ? kLow3 : kAnyShape;
          // Block 2 with any shape contributes 2 << 4 = 32.
          return shape << (kShapeBits * b());
        };
        shapes = (read(std::integral_constant<std::size_t, B>{}) | ...);
      }
      (std::make_index_sequence<6>());
      // Straight into the target where it takes all of the macroblock's pixels.
      DirectLines lines = origin;
      if (all_direct) {
        // One macroblock to the right is one macroblock line's bytes; one down is 16 target lines,
        // which also holds for a negative stride.
        lines.first += x * MacroblockBgr::kStride + y * 16 * lines.stride;
      } else {
        lines = direct_lines(target, x, y);
      }
      if (lines.first != nullptr) {
        kernels_.macroblock_to_bgr(blocks, shapes, lines.first, lines.stride);
        copy_twins(lines);
      } else {
        // The kernel writes all 16 x 16 pixels regardless, so they go to a buffer of that size
        // first.
        kernels_.macroblock_to_bgr(blocks, shapes, clipped.lines[0], MacroblockBgr::kStride);
        write_macroblock(clipped, target, x, y);
      }
    }
  }
}

void decode_frame(const FrameDecoder& decoder, std::span<const std::uint8_t> frame,
                  const PictureGeometry& geometry, PictureTarget& target) {
  // The buffer is used only between begin_picture and end_picture, so all decoding has to happen
  // inside this pair.
  const PictureBuffer buffer = target.begin_picture();
  decoder.decode(frame, geometry.mbw, geometry.mbh, buffer);
  target.end_picture();
}

}  // namespace psx::zorvel
