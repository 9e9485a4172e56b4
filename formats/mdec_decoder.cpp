#include "formats/mdec_decoder.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace psx::mdec {
namespace {

std::uint16_t le16_or_zero(std::span<const std::uint8_t> bytes, std::size_t offset) {
  const auto at = [&](std::size_t i) -> unsigned { return i < bytes.size() ? bytes[i] : 0u; };
  return static_cast<std::uint16_t>(at(offset) | at(offset + 1) << 8);
}

// --- inverse DCT ---------------------------------------------------------------------
// Inputs are 16-bit. A[u] * F fits 32 bits (11585 x 32768 < 2^31), but the products with
// the cosines and their sums of eight may not; the arithmetic is 32-bit, so sums wrap
// modulo 2^32 (done in unsigned) before each truncating division.

constexpr std::array<std::int32_t, 8> kA = {8191, 11585, 11585, 11585, 11585, 11585, 11585, 11585};
// c_m = 16384 x cos(m pi / 16), rounded.
constexpr std::array<std::int32_t, 9> kCos = {16384, 16069, 15136, 13622, 11585, 9102, 6269, 3196, 0};

// kBasisT[u][k] = C[k][u]: 16384 x cos((2k + 1) u pi / 16) with the magnitude of c_m.
constexpr std::array<std::array<std::int32_t, 8>, 8> kBasisT = [] {
  std::array<std::array<std::int32_t, 8>, 8> t{};
  for (int k = 0; k < 8; ++k)
    for (int u = 0; u < 8; ++u) {
      int m = ((2 * k + 1) * u) % 32;
      if (m > 16) m = 32 - m;
      t[u][k] = m > 8 ? -kCos[16 - m] : kCos[m];
    }
  return t;
}();

std::uint32_t scaled_input(int u, std::int32_t value) {
  return static_cast<std::uint32_t>(kA[u] * value / 4096);
}
std::int32_t pass_result(std::uint32_t sum) { return static_cast<std::int32_t>(sum) / 16384; }
std::uint8_t to_sample(std::int32_t v) {
  return static_cast<std::uint8_t>(std::clamp(v / 512 + 128, 0, 255));
}

// --- colour conversion -----------------------------------------------------------------

std::uint8_t clamp_byte(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// Luma sample of macroblock pixel (line, column), both 0..15.
std::uint8_t luma_at(const MacroblockSamples& mb, int line, int column) {
  const int block = 2 + (line >> 3) * 2 + (column >> 3);
  return mb[block][(line & 7) * 8 + (column & 7)];
}

std::uint8_t* pixel_at(const BitmapView& b, int mb_x, int mb_y, int line, int column) {
  const auto row = static_cast<std::size_t>(b.height16 - 1 - (mb_y * 16 + line));
  return b.pixels + row * static_cast<std::size_t>(b.width16) * 4 +
         static_cast<std::size_t>(mb_x * 16 + column) * 4;
}

// Stores coefficients in zigzag order.
struct ZigzagSink {
  Coefficients& zigzag;
  void dc(std::int16_t v) { zigzag[0] = v; }
  void ac(int position, std::int16_t level) { zigzag[position] = level; }
};

// Dequantises each coefficient straight into raster order (over a zeroed block) and notes
// where the non-zero values are.
struct DequantizingSink {
  const QuantMatrix& scale;
  RasterBlock& f;
  // Byte c holds rows[c]; kept here and stored by finish(), since byte stores through
  // `rows` on every code would keep the bit reader in memory.
  std::uint64_t row_bits = 0;
  void dc(std::int16_t v) {
    f[0] = dequantize_dc(v, scale[0]);
    row_bits = f[0] != 0 ? 1 : 0;
  }
  void ac(int position, std::int16_t level) {
    const int r = kZigzagToRaster[position];
    const std::int16_t value = dequantize_ac(level, scale[r]);
    f[r] = value;
    if (value != 0) row_bits |= std::uint64_t{1} << ((r & 7) * 8 + (r >> 3));
  }
  void finish(ColumnRows& rows) const {
    for (int c = 0; c < 8; ++c) rows[c] = static_cast<std::uint8_t>(row_bits >> (8 * c));
  }
};

// Only the positions of the codes matter when counting.
struct DiscardingSink {
  void dc(std::int16_t) {}
  void ac(int, std::int16_t) {}
};

}  // namespace

FrameHeader read_frame_header(std::span<const std::uint8_t> frame, bool alternative_position) {
  FrameHeader h;
  h.marker = le16_or_zero(frame, 2);
  h.quantiser_scale = static_cast<std::int16_t>(le16_or_zero(frame, 4));
  h.version = le16_or_zero(frame, 6);
  h.bitstream_offset = kHeaderSize;
  if (h.marker == kHeaderMarker || !alternative_position) return h;
  constexpr std::size_t d = kAlternativeHeaderDistance;
  if (le16_or_zero(frame, d + 2) == kHeaderMarker) {
    h.marker = kHeaderMarker;
    h.quantiser_scale = static_cast<std::int16_t>(le16_or_zero(frame, d + 4));
    h.version = le16_or_zero(frame, d + 6);
    h.bitstream_offset = d + kHeaderSize;
  } else {
    h.bitstream_offset = d + 4;
  }
  return h;
}

BlockStatus decode_block_coefficients(BitReader& bits, int version, Component component, DcPredictors& dc,
                                      Coefficients& zigzag) {
  zigzag.fill(0);
  ZigzagSink sink{zigzag};
  return decode_block(bits, version, component, dc, sink);
}

QuantMatrix component_matrix(double gain) {
  QuantMatrix m{};
  for (std::size_t i = 0; i < m.size(); ++i) {
    double p = std::trunc(kBaseQuant[i] * gain);
    // Keeps the conversion defined for absurd gains (and NaN).
    if (!(std::fabs(p) < 2147483648.0)) p = 0;
    m[i] = static_cast<std::int16_t>(static_cast<std::int32_t>(p));
  }
  return m;
}

QuantMatrix scaled_matrix(const QuantMatrix& component, std::int16_t quantiser_scale) {
  QuantMatrix s = component;
  for (std::size_t i = 1; i < s.size(); ++i) s[i] = static_cast<std::int16_t>(component[i] * quantiser_scale);
  return s;
}

void dequantize(const Coefficients& zigzag, const QuantMatrix& scale, RasterBlock& f) {
  f[0] = dequantize_dc(zigzag[0], scale[0]);
  for (int r = 1; r < 64; ++r) f[r] = dequantize_ac(zigzag[kRasterToZigzag[r]], scale[r]);
}

void idct_reference(const RasterBlock& f, SampleBlock& out) {
  std::array<std::int32_t, 64> t{};
  for (int j = 0; j < 8; ++j)
    for (int k = 0; k < 8; ++k) {
      std::uint32_t sum = 0;
      for (int u = 0; u < 8; ++u)
        sum += scaled_input(u, f[u * 8 + j]) * static_cast<std::uint32_t>(kBasisT[u][k]);
      t[k * 8 + j] = pass_result(sum);
    }
  for (int y = 0; y < 8; ++y)
    for (int k = 0; k < 8; ++k) {
      std::uint32_t sum = 0;
      for (int u = 0; u < 8; ++u)
        sum += scaled_input(u, t[y * 8 + u]) * static_cast<std::uint32_t>(kBasisT[u][k]);
      out[y * 8 + k] = to_sample(pass_result(sum));
    }
}

ColumnRows column_rows(const RasterBlock& f) {
  ColumnRows rows{};
  for (int r = 0; r < 64; ++r)
    if (f[r] != 0) rows[r & 7] = static_cast<std::uint8_t>(rows[r & 7] | 1u << (r >> 3));
  return rows;
}

// A zero value adds exactly zero to every sum, and a column of zeros gives a column of
// zeros after pass 1 (trunc(0 / 16384) = 0), so leaving them out changes no bit. The
// basis is symmetric, C[7 - k][u] = (-1)^u C[k][u], so outputs k and 7 - k share the even
// and odd partial sums; in wrapping 32-bit arithmetic the regrouped sums are the same.
static_assert([] {
  for (int u = 0; u < 8; ++u)
    for (int k = 0; k < 8; ++k)
      if (kBasisT[u][7 - k] != ((u & 1) ? -kBasisT[u][k] : kBasisT[u][k])) return false;
  return true;
}());

namespace {

// The eight pass-1 sums of column j over the rows set in `present`.
std::array<std::uint32_t, 8> column_sums(const RasterBlock& f, int j, unsigned present) {
  std::array<std::uint32_t, 4> even{}, odd{};
  for (unsigned m = present; m != 0; m &= m - 1) {
    const int u = std::countr_zero(m);
    const std::uint32_t a = scaled_input(u, f[u * 8 + j]);
    auto& half = (u & 1) ? odd : even;
    for (int k = 0; k < 4; ++k) half[k] += a * static_cast<std::uint32_t>(kBasisT[u][k]);
  }
  std::array<std::uint32_t, 8> sums;
  for (int k = 0; k < 4; ++k) {
    sums[k] = even[k] + odd[k];
    sums[7 - k] = even[k] - odd[k];
  }
  return sums;
}

}  // namespace

void idct_sparse(const RasterBlock& f, const ColumnRows& rows, SampleBlock& out) {
  // Pass 1 column by column, stored transposed (tt[j][k] = T[k][j]) so that pass 2 can
  // work on all eight rows at once.
  alignas(16) std::array<std::array<std::int32_t, 8>, 8> tt;
  unsigned columns = 0;
  for (int j = 0; j < 8; ++j) {
    if (rows[j] == 0) continue;
    columns |= 1u << j;
    const auto sums = column_sums(f, j, rows[j]);
    for (int k = 0; k < 8; ++k) tt[j][k] = pass_result(sums[k]);
  }
  if (columns == 0) {
    out.fill(128);
    return;
  }
  alignas(16) std::array<std::array<std::uint32_t, 8>, 4> even{}, odd{};
  for (unsigned m = columns; m != 0; m &= m - 1) {
    const int u = std::countr_zero(m);
    alignas(16) std::array<std::uint32_t, 8> a;
    for (int y = 0; y < 8; ++y) a[y] = scaled_input(u, tt[u][y]);
    auto& half = (u & 1) ? odd : even;
    for (int k = 0; k < 4; ++k) {
      const auto c = static_cast<std::uint32_t>(kBasisT[u][k]);
      for (int y = 0; y < 8; ++y) half[k][y] += a[y] * c;
    }
  }
  for (int k = 0; k < 4; ++k)
    for (int y = 0; y < 8; ++y) {
      out[y * 8 + k] = to_sample(pass_result(even[k][y] + odd[k][y]));
      out[y * 8 + 7 - k] = to_sample(pass_result(even[k][y] - odd[k][y]));
    }
}

void yuv_to_bgrx_reference(const MacroblockSamples& mb, const BitmapView& bitmap, int mb_x, int mb_y) {
  for (int line = 0; line < 16; ++line)
    for (int column = 0; column < 16; ++column) {
      const int chroma = (line >> 1) * 8 + (column >> 1);
      const int cr = mb[0][chroma] - 128;
      const int cb = mb[1][chroma] - 128;
      const int y = 4096 * luma_at(mb, line, column);
      std::uint8_t* p = pixel_at(bitmap, mb_x, mb_y, line, column);
      p[0] = clamp_byte((y + 7257 * cb + 5 * cr) / 4096);
      p[1] = clamp_byte((y - 1409 * cb - 2924 * cr) / 4096);
      p[2] = clamp_byte((y + 5743 * cr) / 4096);
    }
}

// trunc((4096 Y + X) / 4096) equals Y + floor(X / 4096) whenever the sum is not negative,
// and both clamp to 0 when it is, so each 2x2 group needs three shifts, not twelve divisions.
void yuv_to_bgrx_fast(const MacroblockSamples& mb, const BitmapView& bitmap, int mb_x, int mb_y) {
  std::array<int, 64> db, dg, dr;
  for (int i = 0; i < 64; ++i) {
    const int cr = mb[0][i] - 128;
    const int cb = mb[1][i] - 128;
    db[i] = (7257 * cb + 5 * cr) >> 12;
    dg[i] = (-1409 * cb - 2924 * cr) >> 12;
    dr[i] = (5743 * cr) >> 12;
  }
  for (int line = 0; line < 16; ++line) {
    std::uint8_t* p = pixel_at(bitmap, mb_x, mb_y, line, 0);
    const int chroma_row = (line >> 1) * 8;
    for (int half = 0; half < 2; ++half) {
      const std::uint8_t* luma = &mb[2 + (line >> 3) * 2 + half][(line & 7) * 8];
      for (int c = 0; c < 8; ++c, p += 4) {
        const int g = chroma_row + half * 4 + (c >> 1);
        p[0] = clamp_byte(luma[c] + db[g]);
        p[1] = clamp_byte(luma[c] + dg[g]);
        p[2] = clamp_byte(luma[c] + dr[g]);
      }
    }
  }
}

ReferenceDecoder::ReferenceDecoder(int width, int height)
    : width16_(width > 0 ? (width + 15) / 16 * 16 : 0),
      height16_(height > 0 ? (height + 15) / 16 * 16 : 0),
      bitmap_(static_cast<std::size_t>(width16_) * static_cast<std::size_t>(height16_) * 4) {
  set_gains(2.0, 2.0);
}

void ReferenceDecoder::set_gains(double gy, double gc) {
  luma_ = component_matrix(gy);
  chroma_ = component_matrix(gc);
}

void ReferenceDecoder::decode_frame(std::span<const std::uint8_t> frame) {
  macroblocks_decoded_ = 0;
  const FrameHeader header = read_frame_header(frame);
  const QuantMatrix sy = scaled_matrix(luma_, header.quantiser_scale);
  const QuantMatrix sc = scaled_matrix(chroma_, header.quantiser_scale);
  const int version = header.version;
  const BitmapView view{bitmap_.data(), width16_, height16_};
  BitReader bits(frame, header.bitstream_offset);
  DcPredictors dc;
  MacroblockSamples mb;
  RasterBlock f;
  ColumnRows rows;
  for (int x = 0; x < width16_ / 16; ++x)
    for (int y = 0; y < height16_ / 16; ++y) {
      for (int b = 0; b < kBlocksPerMacroblock; ++b) {
        const Component c = kMacroblockComponents[b];
        f.fill(0);
        DequantizingSink sink{c == Component::kLuma ? sy : sc, f};
        if (decode_block(bits, version, c, dc, sink) != BlockStatus::kComplete) return;
        sink.finish(rows);
        idct_sparse(f, rows, mb[b]);
      }
      yuv_to_bgrx_fast(mb, view, x, y);
      ++macroblocks_decoded_;
    }
}

int count_macroblocks(std::span<const std::uint8_t> frame, std::size_t frame_size) {
  const FrameHeader header = read_frame_header(frame, false);
  const int version = header.version;
  constexpr auto kMaxSize = static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max() / 16);
  const std::int64_t stop_bit = (static_cast<std::int64_t>(std::min(frame_size, kMaxSize)) - 10) * 8;
  BitReader bits(frame, kHeaderSize);
  DcPredictors dc;
  DiscardingSink sink;
  int count = 0;
  for (;;) {
    if (decode_block(bits, version, Component::kCr, dc, sink) != BlockStatus::kComplete) break;
    // Only the first block is checked; the others are read through whatever they hold.
    for (int b = 1; b < kBlocksPerMacroblock; ++b)
      decode_block(bits, version, kMacroblockComponents[b], dc, sink);
    ++count;
    if (static_cast<std::int64_t>(bits.bit_position()) >= stop_bit) break;
  }
  return count;
}

void picture_size_from_macroblocks(int macroblocks, int& width, int& height) {
  width = 320;
  height = 224;
  if (macroblocks <= 0) return;
  for (int i = 1; i <= 39; ++i)
    if (macroblocks % i == 0 && macroblocks / i < i) {
      width = 16 * i;
      height = 16 * (macroblocks / i);
      return;
    }
}

}  // namespace psx::mdec
