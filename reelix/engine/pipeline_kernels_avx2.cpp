// AVX2 form of the macroblock kernel: the transform two blocks at a time (one block in
// each 128-bit half), blocks with only a DC value filled with their constant sample, and
// the colour conversion without table loads. Must equal bgrx_macroblock_portable bit for
// bit (checked by the kernel test, the conversion for every input).
#include "reelix/engine/pipeline_kernels_avx2.h"

#if defined(__AVX2__)
#include <immintrin.h>

#include <cstddef>

#include "platform/cpu/lanes16_avx2.h"
#include "reelix/engine/aan_idct.h"

namespace psx::reelix::avx2 {
namespace {

using platform::lanes16::Avx2Ops;

constexpr int kBlocks = 6;
constexpr int kChromaLevel = 128;

__m256i load32(const void* p) { return _mm256_load_si256(static_cast<const __m256i*>(p)); }
__m128i load16(const void* p) { return _mm_load_si128(static_cast<const __m128i*>(p)); }
__m128i load16u(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

// Every sample of a block whose only non-zero prescaled value is `p` at (0, 0) (see
// aan_idct.h).
std::uint8_t dc_only_sample(std::int16_t p, std::int16_t level) {
  // No shift or bias can saturate here, and saturating the sum first would not change the clamp.
  const int v = (((p >> 1) + aan::kRoundBias) >> aan::kFinalShift) + level;
  return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Where a block's non-zero values lie.
enum class Extent { kDcOnly, kQuarter, kWhole };  // DC only; rows and columns 0..3; anywhere

Extent extent(const std::int16_t* block) {
  const __m256i rows01 = load32(block), rows23 = load32(block + 16);
  const __m256i lower = _mm256_or_si256(load32(block + 32), load32(block + 48));
  const __m256i ac_mask = _mm256_setr_epi16(0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i right_mask = _mm256_setr_epi16(0, 0, 0, 0, -1, -1, -1, -1, 0, 0, 0, 0, -1, -1, -1, -1);
  const __m256i ac = _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(rows01, ac_mask), rows23), lower);
  if (_mm256_testz_si256(ac, ac)) return Extent::kDcOnly;
  const __m256i outside =
      _mm256_or_si256(_mm256_and_si256(_mm256_or_si256(rows01, rows23), right_mask), lower);
  return _mm256_testz_si256(outside, outside) ? Extent::kQuarter : Extent::kWhole;
}

// Blocks a and b (either may be the same) to samples, each with its own level. kQuarter:
// both blocks have values in rows and columns 0..3 only, so rows 4..7 are zero before the
// first pass and after the first transpose; the steps are those of aan::transform.
template <bool kQuarter>
void idct_pair(const std::int16_t* a, const std::int16_t* b, const std::int16_t* prescale,
               std::int16_t level_a, std::int16_t level_b, std::uint8_t* out_a, std::uint8_t* out_b) {
  __m256i x[8];
  for (int r = 0; r < 8; ++r)
    x[r] = kQuarter && r >= 4
               ? _mm256_setzero_si256()
               : _mm256_mulhi_epi16(_mm256_inserti128_si256(_mm256_castsi128_si256(load16(a + 8 * r)),
                                                            load16(b + 8 * r), 1),
                                    _mm256_broadcastsi128_si256(load16u(prescale + 8 * r)));
  if constexpr (kQuarter) {
    aan::butterfly<Avx2Ops, true>(x, true);
    Avx2Ops::transpose(x);
    // Columns 4..7 were zero; stating it lets the compiler drop the half of the transpose
    // that makes them.
    for (int r = 4; r < 8; ++r) x[r] = _mm256_setzero_si256();
    x[0] = Avx2Ops::adds(x[0], Avx2Ops::splat(aan::kRoundBias));
    aan::butterfly<Avx2Ops, true>(x, false);
    Avx2Ops::transpose(x);
  } else {
    aan::transform<Avx2Ops>(x);
  }
  const __m256i level =
      _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_set1_epi16(level_a)), _mm_set1_epi16(level_b), 1);
  for (int r = 0; r < 8; r += 2) {
    const __m256i lo = _mm256_adds_epi16(_mm256_srai_epi16(x[r], aan::kFinalShift), level);
    const __m256i hi = _mm256_adds_epi16(_mm256_srai_epi16(x[r + 1], aan::kFinalShift), level);
    const __m256i rows = _mm256_packus_epi16(lo, hi);  // rows r, r + 1 of a | of b
    _mm_store_si128(reinterpret_cast<__m128i*>(out_a + 8 * r), _mm256_castsi256_si128(rows));
    _mm_store_si128(reinterpret_cast<__m128i*>(out_b + 8 * r), _mm256_extracti128_si256(rows, 1));
  }
}

// floor(n x m / 2^16) for n of at most 2^(15 - shift).
__m256i scaled(__m256i n, int shift, std::int16_t m) {
  return _mm256_mulhi_epi16(_mm256_sll_epi16(n, _mm_cvtsi32_si128(shift)), _mm256_set1_epi16(m));
}

// What chroma adds to the luma of blue, green and red, for 16 chroma samples. A pixel is
// (32 Y + T) >> 5 for the sum T of two table entries, which is Y + (T >> 5) since 32 Y is
// a multiple of 32; so T >> 5 is computed once per chroma sample. The entries are
// trunc(c x v) = sign(v) x floor(|c| x |v|), the floor for |v| <= 128 as whole part x |v| +
// floor(|v| x k / 2^s) (s = 10..12, found by search, equal for all 256 samples).
struct ChromaOffsets {
  __m256i blue, green, red;
};

ChromaOffsets chroma_offsets(const std::uint8_t* cb, const std::uint8_t* cr) {
  const __m256i bias = _mm256_set1_epi16(128);
  const __m256i vb = _mm256_sub_epi16(_mm256_cvtepu8_epi16(load16u(cb)), bias);
  const __m256i vr = _mm256_sub_epi16(_mm256_cvtepu8_epi16(load16u(cr)), bias);
  const __m256i nb = _mm256_abs_epi16(vb), nr = _mm256_abs_epi16(vr);
  // |c| for Cb: 56.6976 (blue), 11.0112 (green); for Cr: 0.0384 (blue), 22.8448 (green),
  // 44.864 (red). Only the Cb blue and Cr red entries are positive.
  const __m256i cb_blue =
      _mm256_add_epi16(_mm256_mullo_epi16(nb, _mm256_set1_epi16(56)), scaled(nb, 4, 2857));
  const __m256i cb_green = scaled(nb, 5, 22551);
  const __m256i cr_blue = scaled(nr, 4, 157);
  const __m256i cr_green = scaled(nr, 6, 23393);
  const __m256i cr_red = _mm256_add_epi16(_mm256_mullo_epi16(nr, _mm256_set1_epi16(44)), scaled(nr, 4, 3539));
  const __m256i blue = _mm256_sub_epi16(_mm256_sign_epi16(cb_blue, vb), _mm256_sign_epi16(cr_blue, vr));
  const __m256i minus_green =
      _mm256_add_epi16(_mm256_sign_epi16(cb_green, vb), _mm256_sign_epi16(cr_green, vr));
  return {_mm256_srai_epi16(blue, 5),
          _mm256_srai_epi16(_mm256_sub_epi16(_mm256_setzero_si256(), minus_green), 5),
          _mm256_srai_epi16(_mm256_sign_epi16(cr_red, vr), 5)};
}

// A line of 16 BGRX pixels: pixels 0-7, then 8-15.
struct Line {
  __m256i left, right;
  void store(std::uint8_t* p) const {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), left);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 32), right);
  }
};

// 16 pixels of one line to BGRX: the luma as 16-bit lanes and the chroma offsets of each
// pixel, both in the order 0-3, 8-11 | 4-7, 12-15, so that the in-lane packs and unpacks
// end with pixels 0-7 and 8-15 in place.
Line bgrx_line(__m256i y, const ChromaOffsets& c) {
  const __m256i br = _mm256_packus_epi16(_mm256_add_epi16(y, c.blue), _mm256_add_epi16(y, c.red));
  const __m256i gz = _mm256_packus_epi16(_mm256_add_epi16(y, c.green), _mm256_setzero_si256());
  const __m256i bg = _mm256_unpacklo_epi8(br, gz);  // b g pairs
  const __m256i rz = _mm256_unpackhi_epi8(br, gz);  // r 0 pairs
  return {_mm256_unpacklo_epi16(bg, rz), _mm256_unpackhi_epi16(bg, rz)};
}

// Which blocks of a macroblock hold one value throughout.
enum class Flat { kNone, kChroma, kAll };

// The conversion of a macroblock's samples. With flat chroma one set of offsets (equal in
// every lane) serves every line; with every block flat, lines 0..7 are all alike, and so
// are lines 8..15.
template <Flat kFlat>
void convert(const std::uint8_t* samples, std::uint8_t* pixels, int width16, int height16, int mb_x,
             int mb_y) {
  const auto block = [samples](int b) { return samples + 64 * b; };
  const auto stride = static_cast<std::ptrdiff_t>(width16) * 4;
  // Line 0 of the macroblock; later lines go up the bottom-up bitmap.
  std::uint8_t* top = pixels + static_cast<std::ptrdiff_t>(height16 - 1 - mb_y * 16) * stride + mb_x * 64;
  // Four pixels from the left block, four from the right, and again: the order of bgrx_line.
  const auto luma = [](__m128i left, __m128i right, bool second) {
    return _mm256_cvtepu8_epi16(second ? _mm_unpackhi_epi32(left, right) : _mm_unpacklo_epi32(left, right));
  };
  ChromaOffsets constant{};
  if constexpr (kFlat != Flat::kNone) constant = chroma_offsets(block(1), block(0));
  if constexpr (kFlat == Flat::kAll) {
    for (int half = 0; half < 2; ++half) {
      const Line line =
          bgrx_line(luma(load16u(block(2 + 2 * half)), load16u(block(3 + 2 * half)), false), constant);
      for (int n = 8 * half; n < 8 * half + 8; ++n) line.store(top - n * stride);
    }
    return;
  }
  for (int k = 0; k < 4; ++k) {  // chroma lines 2k, 2k + 1: pixel lines 4k .. 4k + 3
    ChromaOffsets lines[2] = {constant, constant};
    if constexpr (kFlat == Flat::kNone) {
      const ChromaOffsets offsets = chroma_offsets(block(1) + 16 * k, block(0) + 16 * k);
      // Pairs of samples (c0 c1, c2 c3, ... of line 2k, then of line 2k + 1) to
      // [p0 p2 p4 p6 | p1 p3 p5 p7], so that the in-lane unpacks double line 2k (low
      // unpack) and line 2k + 1 (high unpack) in the pixel order of store_line.
      const __m256i order = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
      const auto spread = [order](__m256i v) { return _mm256_permutevar8x32_epi32(v, order); };
      const __m256i blue = spread(offsets.blue), green = spread(offsets.green), red = spread(offsets.red);
      lines[0] = {_mm256_unpacklo_epi16(blue, blue), _mm256_unpacklo_epi16(green, green),
                  _mm256_unpacklo_epi16(red, red)};
      lines[1] = {_mm256_unpackhi_epi16(blue, blue), _mm256_unpackhi_epi16(green, green),
                  _mm256_unpackhi_epi16(red, red)};
    }
    for (int half = 0; half < 2; ++half) {
      const int line = 4 * k + 2 * half;  // this line and the next
      const int left_block = 2 + (line >> 3) * 2;
      const int at = (line & 7) * 8;
      const __m128i left = load16u(block(left_block) + at), right = load16u(block(left_block + 1) + at);
      bgrx_line(luma(left, right, false), lines[half]).store(top - line * stride);
      bgrx_line(luma(left, right, true), lines[half]).store(top - (line + 1) * stride);
    }
  }
}

}  // namespace

bool built() { return true; }

void bgrx_from_samples(const std::uint8_t* samples, std::uint8_t* pixels, int width16, int height16, int mb_x,
                       int mb_y) {
  convert<Flat::kNone>(samples, pixels, width16, height16, mb_x, mb_y);
}

void bgrx_macroblock(const std::int16_t* blocks, const std::int16_t* prescale, std::int16_t luma_level,
                     std::uint8_t* pixels, int width16, int height16, int mb_x, int mb_y) {
  alignas(32) std::uint8_t samples[kBlocks][64];
  int quarter[kBlocks], whole[kBlocks];
  int quarters = 0, wholes = 0;
  bool flat_chroma = true;
  const auto level = [luma_level](int b) { return b < 2 ? std::int16_t{kChromaLevel} : luma_level; };
  for (int b = 0; b < kBlocks; ++b) {
    const std::int16_t* block = blocks + 64 * b;
    const Extent e = extent(block);
    if (b < 2 && e != Extent::kDcOnly) flat_chroma = false;
    if (e == Extent::kDcOnly) {
      const __m256i v = _mm256_set1_epi8(static_cast<char>(
          dc_only_sample(static_cast<std::int16_t>((block[0] * prescale[0]) >> 16), level(b))));
      _mm256_store_si256(reinterpret_cast<__m256i*>(samples[b]), v);
      _mm256_store_si256(reinterpret_cast<__m256i*>(samples[b] + 32), v);
    } else if (e == Extent::kQuarter) {
      quarter[quarters++] = b;
    } else {
      whole[wholes++] = b;
    }
  }
  // One block of each kind left over goes with the whole ones; a block alone is paired
  // with itself.
  if (quarters % 2 == 1 && wholes % 2 == 1) whole[wholes++] = quarter[--quarters];
  for (int i = 0; i < quarters; i += 2) {
    const int a = quarter[i], b = i + 1 < quarters ? quarter[i + 1] : a;
    idct_pair<true>(blocks + 64 * a, blocks + 64 * b, prescale, level(a), level(b), samples[a], samples[b]);
  }
  for (int i = 0; i < wholes; i += 2) {
    const int a = whole[i], b = i + 1 < wholes ? whole[i + 1] : a;
    idct_pair<false>(blocks + 64 * a, blocks + 64 * b, prescale, level(a), level(b), samples[a], samples[b]);
  }
  if (!flat_chroma)
    convert<Flat::kNone>(samples[0], pixels, width16, height16, mb_x, mb_y);
  else if (quarters + wholes > 0)
    convert<Flat::kChroma>(samples[0], pixels, width16, height16, mb_x, mb_y);
  else
    convert<Flat::kAll>(samples[0], pixels, width16, height16, mb_x, mb_y);
}

}  // namespace psx::reelix::avx2

#else

namespace psx::reelix::avx2 {
bool built() { return false; }
void bgrx_from_samples(const std::uint8_t*, std::uint8_t*, int, int, int, int) {}
void bgrx_macroblock(const std::int16_t*, const std::int16_t*, std::int16_t, std::uint8_t*, int, int, int,
                     int) {}
}  // namespace psx::reelix::avx2

#endif
