/*
 * Turns an MDEC bitstream frame into RGB macroblocks and writes them into a picture buffer. The
 * six blocks of a macroblock go through entropy decoding, dequantisation and an inverse transform,
 * then one colour conversion joins them into 16 x 16 pixels. The integer path runs on functions
 * defined here; the other dequantises here and leaves transform and colour to the kernels. One bit
 * reader and one set of DC predictors run through the whole frame, so blocks must be decoded in
 * stream order.
 */
#include "zorvel/frame_decoder.h"

#include <bit>

#include "formats/mdec_tables.h"
#include "zorvel/yuv_rgb.h"

namespace psx::zorvel {

DecoderKind select_decoder(const CpuFeatures& cpu) { return cpu.mmx ? DecoderKind::Mmx : DecoderKind::Integer; }

// The scale is little-endian: bytes 0x02, 0x01 give 258. A frame too short for a field leaves that
// field at 0.
FrameHeader FrameHeader::read(std::span<const std::uint8_t> frame) {
  FrameHeader h;
  if (frame.size() >= 6) h.scale = static_cast<std::uint16_t>(frame[4] | frame[5] << 8);
  if (frame.size() >= 7) h.version = frame[6];
  return h;
}

namespace {

enum class AcKind : std::uint8_t { Level, EndOfBlock, Invalid };
struct AcCode {
  AcKind kind = AcKind::Invalid;
  int run = 0;
  std::int16_t level = 0;
};

// One run/level code through the shared tables (grouped by leading zeros).
AcCode read_ac_code(mdec::BitReader& bits) {
  namespace d = mdec::detail;
  const std::uint32_t top = bits.peek32();
  const int zeros = std::countl_zero(top);
  if (zeros >= mdec::kInvalidZeroRun) return {};
  if (zeros == d::kEscapeZeros) {
    constexpr int kLength = 6 + mdec::kEscapeRunBits + mdec::kEscapeLevelBits;
    // Right-aligns the whole escape code: the level sits in the low bits, the run above it, and
    // the 0x3F mask cuts off the prefix.
    const std::uint32_t code = top >> (32 - kLength);
    bits.skip(kLength);
    return {AcKind::Level, static_cast<int>((code >> mdec::kEscapeLevelBits) & 0x3F),
            mdec::sign_extend<mdec::kEscapeLevelBits>(code)};
  }
  const int width = d::kAcGroups.width[zeros];
  // Shifts out the zeros and the 1 that ends them, then takes the next `width` bits as the index
  // within the group. With two zeros and a width of 3, bits 001101 give index 5.
  const d::AcEntry& e = d::kAcLookup.entries[d::kAcGroups.offset[zeros] + ((top << (zeros + 1)) >> (32 - width))];
  bits.skip(e.length);
  if (e.run == d::kRunEndOfBlock) return {AcKind::EndOfBlock};
  return {AcKind::Level, e.run, e.level};
}

std::int16_t read_dc(mdec::BitReader& bits, int version, mdec::Component component, mdec::DcPredictors& dc) {
  if (version <= 2) return mdec::sign_extend<mdec::kDcBits>(bits.read(mdec::kDcBits));
  std::int16_t value = dc.of(component);
  if (version == 3) mdec::decode_dc(bits, version, component, dc, value);
  return value;
}

// Unsigned arithmetic wraps on overflow, where signed overflow would be undefined.
std::uint32_t u32(std::int32_t v) { return static_cast<std::uint32_t>(v); }

// 8 values `step` apart; constants are 4096 sqrt(2) cos(k pi / 16).
void idct_integer_1d(std::int32_t* v, int step, int shift) {
  const std::uint32_t x0 = u32(v[0]), x1 = u32(v[step]), x2 = u32(v[2 * step]), x3 = u32(v[3 * step]);
  const std::uint32_t x4 = u32(v[4 * step]), x5 = u32(v[5 * step]), x6 = u32(v[6 * step]), x7 = u32(v[7 * step]);
  const std::uint32_t a = 4096u * (x0 + x4), b = 4096u * (x0 - x4);
  const std::uint32_t e0 = a + 5352u * x2 + 2217u * x6, e3 = a - 5352u * x2 - 2217u * x6;
  const std::uint32_t e1 = b + 2217u * x2 - 5352u * x6, e2 = b - 2217u * x2 + 5352u * x6;
  const std::uint32_t o0 = 5681u * x1 + 4816u * x3 + 3218u * x5 + 1130u * x7;
  const std::uint32_t o1 = 4816u * x1 - 1130u * x3 - 5681u * x5 - 3218u * x7;
  const std::uint32_t o2 = 3218u * x1 - 5681u * x3 + 1130u * x5 + 4816u * x7;
  const std::uint32_t o3 = 1130u * x1 - 3218u * x3 + 4816u * x5 - 5681u * x7;
  // Outputs k and 7 - k share an even part and differ only in the sign of the odd part.
  const std::uint32_t y[8] = {e0 + o0, e1 + o1, e2 + o2, e3 + o3, e3 - o3, e2 - o2, e1 - o1, e0 - o0};
  for (int k = 0; k < 8; ++k) v[k * step] = static_cast<std::int32_t>(y[k]) >> shift;
}

void convert_integer(const std::array<Block32, 6>& mb, MacroblockRgb& out) {
  for (int line = 0; line < 16; ++line) {
    for (int column = 0; column < 16; ++column) {
      const auto c = static_cast<std::size_t>(colour::chroma_offset(line, column));
      const std::int32_t luma = mb[static_cast<std::size_t>(colour::luma_block(line, column))]
                                  [static_cast<std::size_t>(colour::luma_offset(line, column))];
      const colour::Rgb p = colour::pixel(luma, mb[1][c], mb[0][c]);
      const int i = line * 16 + column;
      out.r[i] = p.r;
      out.g[i] = p.g;
      out.b[i] = p.b;
    }
  }
}

}  // namespace

void decode_block(mdec::BitReader& bits, int version, mdec::Component component, mdec::DcPredictors& dc,
                  Coefficients& zigzag) {
  zigzag.fill(0);
  zigzag[0] = read_dc(bits, version, component, dc);
  int position = 1;
  for (;;) {
    const AcCode code = read_ac_code(bits);
    if (code.kind != AcKind::Level || position > 63) return;
    position += code.run;
    // A run of 2 from position 1 stores at 3 and goes on from 4. A run that passes 63 drops its
    // level, yet one more code is still read before the block ends.
    if (position <= 63) zigzag[static_cast<std::size_t>(position)] = code.level;
    ++position;
  }
}

void dequantize_integer(const Coefficients& zigzag, std::uint16_t scale, Block32& out) {
  out.fill(0);
  // The scale does not apply to the DC value. The shift rounds down: 400 gives 200, -3 gives -2.
  out[0] = (zigzag[0] * 16) >> 5;
  for (std::size_t k = 1; k < 64; ++k) {
    if (zigzag[k] == 0) continue;
    const std::size_t z = mdec::kZigzagToRaster[k];
    // The product must turn signed before the shift, or a negative level would come out as a large
    // positive value.
    out[z] = static_cast<std::int32_t>(u32(zigzag[k]) * mdec::kBaseQuant[z] * scale) >> 5;
  }
}

void idct_integer(Block32& block) {
  for (int column = 0; column < 8; ++column) {
    std::int32_t* v = block.data() + column;
    bool any = false;
    for (int row = 0; row < 8; ++row) any |= v[row * 8] != 0;
    if (any) idct_integer_1d(v, 8, 9);  // an empty column stays 0
  }
  // A lone DC of 200 is 1600 down column 0 after the first pass and 100 in all 64 places after
  // this one.
  for (int row = 0; row < 8; ++row) idct_integer_1d(block.data() + row * 8, 1, 16);
}

void dequantize_fast(const Coefficients& zigzag, std::uint16_t scale, Block16& out) {
  out.fill(0);
  // A DC of 400 gives 12800, which is 64 times the integer path's 200.
  out[0] = static_cast<std::int16_t>(u32(zigzag[0]) * 32u);
  for (std::size_t k = 1; k < 64; ++k) {
    if (zigzag[k] == 0) continue;
    const std::size_t z = mdec::kZigzagToRaster[k];
    out[z] = static_cast<std::int16_t>(u32(zigzag[k]) * mdec::kBaseQuant[z] * scale * 2u);
  }
}

void FrameDecoder::decode(std::span<const std::uint8_t> frame, int mbw, int mbh, const PictureBuffer& target) const {
  const FrameHeader header = FrameHeader::read(frame);
  mdec::BitReader bits(frame, 8);
  mdec::DcPredictors dc;
  Coefficients zigzag;
  MacroblockRgb rgb;
  std::array<Block32, 6> wide;
  Macroblock16 narrow;
  for (int x = 0; x < mbw; ++x) {
    for (int y = 0; y < mbh; ++y) {
      for (std::size_t b = 0; b < 6; ++b) {
        decode_block(bits, header.version, mdec::kMacroblockComponents[b], dc, zigzag);
        if (kind_ == DecoderKind::Integer) {
          dequantize_integer(zigzag, header.scale, wide[b]);
          idct_integer(wide[b]);
        } else {
          dequantize_fast(zigzag, header.scale, narrow.blocks[b]);
          kernels_.idct_aan(narrow.blocks[b]);
        }
      }
      if (kind_ == DecoderKind::Integer) {
        convert_integer(wide, rgb);
      } else {
        kernels_.yuv_to_rgb(narrow, rgb);
      }
      write_macroblock(rgb, target, x, y);
    }
  }
}

void decode_frame(const FrameDecoder& decoder, std::span<const std::uint8_t> frame, const PictureGeometry& geometry,
                  PictureTarget& target) {
  // The buffer is used only between these two calls; a BitmapTarget holds the bitmap's mutex for
  // that time.
  const PictureBuffer buffer = target.begin_picture();
  decoder.decode(frame, geometry.mbw, geometry.mbh, buffer);
  target.end_picture();
}

}  // namespace psx::zorvel
