// The AVX2 macroblock kernel of the fast decoder: the inverse transform two blocks at a
// time (a register holds a row of each), then the colour conversion in 16-bit lanes
// straight into the pixel lines. Same bits as the portable steps.
#include "zorvel/core/decoder_kernels_fwd.h"

#if defined(__AVX2__)
#include <immintrin.h>

#include "platform/cpu/lanes16_avx2.h"
// Templates only: what is emitted here is instantiated for the AVX2 lanes alone.
#include "zorvel/core/aan_butterflies.h"
#endif

namespace psx::zorvel {

#if defined(__AVX2__)
namespace {

using platform::lanes16::Avx2Ops;

constexpr int kBlockValues = 64;

__m256i load_rows(const std::int16_t* a, const std::int16_t* b, int row) {
  const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 8 * row));
  const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 8 * row));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

void clear_block(std::int16_t* block) {
  for (int i = 0; i < kBlockValues; i += 16)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + i), _mm256_setzero_si256());
}

[[gnu::always_inline]] inline void pass(__m256i (&r)[8], int shift) {
  __m256i y[8];
  aan::butterflies<Avx2Ops>(r, y);
  const __m128i count = _mm_cvtsi32_si128(shift);
  for (int k = 0; k < 8; ++k) r[k] = _mm256_sra_epi16(y[k], count);
}

// The first three rows of the transpose of r (the columns 0..2 of both blocks).
[[gnu::always_inline]] inline void transpose_first3(const __m256i (&r)[8], __m256i (&t)[3]) {
  const __m256i a0 = _mm256_unpacklo_epi16(r[0], r[1]), a2 = _mm256_unpacklo_epi16(r[2], r[3]);
  const __m256i a4 = _mm256_unpacklo_epi16(r[4], r[5]), a6 = _mm256_unpacklo_epi16(r[6], r[7]);
  const __m256i b0 = _mm256_unpacklo_epi32(a0, a2), b1 = _mm256_unpackhi_epi32(a0, a2);
  const __m256i b4 = _mm256_unpacklo_epi32(a4, a6), b5 = _mm256_unpackhi_epi32(a4, a6);
  t[0] = _mm256_unpacklo_epi64(b0, b4);
  t[1] = _mm256_unpackhi_epi64(b0, b4);
  t[2] = _mm256_unpacklo_epi64(b1, b5);
}

// Blocks a and b to r[row] = (row of a | row of b); both left zero. `shape` is the wider
// of the two blocks' shapes. Blocks holding only a DC come out flat, which is what the
// butterflies make of them; blocks within rows and columns 0..2 run the butterflies
// without their steps on zeros (the columns 3..7 stay zero through the first pass).
[[gnu::always_inline]] inline void idct_pair(std::int16_t* a, std::int16_t* b, unsigned shape,
                                             __m256i (&r)[8]) {
  const std::int16_t* prescale = reinterpret_cast<const std::int16_t*>(&mdec::kAanPrescale);
  const auto prescaled = [&](int i) {
    const __m256i k =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(prescale + 8 * i)));
    return _mm256_mulhi_epi16(load_rows(a, b, i), k);
  };
  if (shape == kDcOnly) {
    const __m256i dc = _mm256_inserti128_si256(_mm256_set1_epi16(a[0]), _mm_set1_epi16(b[0]), 1);
    const __m256i flat = _mm256_srai_epi16(_mm256_mulhi_epi16(dc, _mm256_set1_epi16(prescale[0])), 5);
    for (auto& v : r) v = flat;
    a[0] = 0;
    b[0] = 0;
    return;
  }
  if (shape == kLow3) {
    const __m256i x[3] = {prescaled(0), prescaled(1), prescaled(2)};
    clear_block(a);
    clear_block(b);
    __m256i y[8], t[3];
    aan::butterflies_low3<Avx2Ops>(x, y);
    transpose_first3(y, t);
    for (auto& v : t) v = _mm256_srai_epi16(v, 1);
    aan::butterflies_low3<Avx2Ops>(t, r);
    for (auto& v : r) v = _mm256_srai_epi16(v, 4);
    Avx2Ops::transpose(r);
    return;
  }
  for (int i = 0; i < 8; ++i) r[i] = prescaled(i);
  clear_block(a);
  clear_block(b);
  pass(r, 1);
  Avx2Ops::transpose(r);
  pass(r, 4);
  Avx2Ops::transpose(r);
}

__m256i pair(std::int16_t cb, std::int16_t cr) {
  return _mm256_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(cr)) << 16 |
                                            static_cast<std::uint16_t>(cb)));
}

// What one chroma sample adds to the luma of its pixels, the 128 of Y included. The
// transform outputs lie in -2048..2047, so no product or sum wraps and each term of
// the 32-bit form splits exactly: (91881 cr) >> 16 = cr + ((26345 cr) >> 16),
// (22550 cb + 46786 cr) >> 16 = cr + ((22550 cb - 18750 cr) >> 16),
// (116117 cb - 79 cr) >> 16 = 2 cb + ((-14955 cb - 79 cr) >> 16).
struct Terms {
  __m256i r, g, b;
};
// Chroma rows j and j + 1 from c[j] = (Cr row | Cb row): lanes (row j | row j + 1).
Terms chroma_terms(__m256i cj, __m256i cj1) {
  const __m256i cr = _mm256_permute2x128_si256(cj, cj1, 0x20);
  const __m256i cb = _mm256_permute2x128_si256(cj, cj1, 0x31);
  const __m256i lo = _mm256_unpacklo_epi16(cb, cr);
  const __m256i hi = _mm256_unpackhi_epi16(cb, cr);
  const auto high_half = [&](__m256i k) {
    return _mm256_packs_epi32(_mm256_srai_epi32(_mm256_madd_epi16(lo, k), 16),
                              _mm256_srai_epi32(_mm256_madd_epi16(hi, k), 16));
  };
  const __m256i bias = _mm256_set1_epi16(128);
  Terms t;
  t.r = _mm256_add_epi16(_mm256_add_epi16(cr, _mm256_mulhi_epi16(cr, _mm256_set1_epi16(26345))), bias);
  t.g = _mm256_sub_epi16(_mm256_sub_epi16(bias, cr), high_half(pair(22550, -18750)));
  t.b = _mm256_add_epi16(_mm256_add_epi16(_mm256_add_epi16(cb, cb), high_half(pair(-14955, -79))), bias);
  return t;
}

// The terms of one chroma row (half 0 or 1 of `t`) spread over a line: each sample over
// two pixels, left 8 pixels in the low lane, right 8 in the high one, as the luma lies.
template <int Half>
__m256i spread(__m256i t) {
  const __m256i p = _mm256_permute4x64_epi64(t, Half == 0 ? 0x50 : 0xFA);
  return _mm256_unpacklo_epi16(p, p);
}

// Shuffles gathering 8 pixels' blue and green (one source: 8 blue bytes, 8 green) and red
// (the other: 8 red bytes) into the first 16 and the last 8 of their 24 bytes, per lane.
struct InterleaveMasks {
  alignas(32) std::int8_t bg_head[32], r_head[32], bg_tail[32], r_tail[32];
};
constexpr InterleaveMasks make_interleave_masks() {
  InterleaveMasks m{};
  for (int i = 0; i < 32; ++i) {
    for (int part = 0; part < 2; ++part) {
      const int out = i % 16 + 16 * part;  // byte of the lane's 24
      const int pixel = out / 3, channel = out % 3;
      std::int8_t bg = -128, r = -128;  // -128: a zero byte
      if (out < 24 && channel == 0) bg = static_cast<std::int8_t>(pixel);
      if (out < 24 && channel == 1) bg = static_cast<std::int8_t>(8 + pixel);
      if (out < 24 && channel == 2) r = static_cast<std::int8_t>(pixel);
      (part == 0 ? m.bg_head : m.bg_tail)[i] = bg;
      (part == 0 ? m.r_head : m.r_tail)[i] = r;
    }
  }
  return m;
}
constexpr InterleaveMasks kInterleaveMasks = make_interleave_masks();

struct Interleave {
  __m256i bg_head, r_head, bg_tail, r_tail;
};
Interleave load_interleave() {
  const auto load = [](const std::int8_t* m) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(m));
  };
  return {load(kInterleaveMasks.bg_head), load(kInterleaveMasks.r_head), load(kInterleaveMasks.bg_tail),
          load(kInterleaveMasks.r_tail)};
}

void store_line(__m256i luma, const __m256i& tr, const __m256i& tg, const __m256i& tb, const Interleave& s,
                std::uint8_t* out) {
  const __m256i bg = _mm256_packus_epi16(_mm256_add_epi16(luma, tb), _mm256_add_epi16(luma, tg));
  const __m256i red = _mm256_add_epi16(luma, tr);
  const __m256i rr = _mm256_packus_epi16(red, red);
  const __m256i head = _mm256_or_si256(_mm256_shuffle_epi8(bg, s.bg_head), _mm256_shuffle_epi8(rr, s.r_head));
  const __m256i tail = _mm256_or_si256(_mm256_shuffle_epi8(bg, s.bg_tail), _mm256_shuffle_epi8(rr, s.r_tail));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(head));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_castsi256_si128(tail));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24), _mm256_extracti128_si256(head, 1));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 40), _mm256_extracti128_si256(tail, 1));
}

// Eight lines (chroma rows first_row .. first_row + 3) from a luma pair's rows.
void store_half(const __m256i (&luma)[8], const Terms (&terms)[4], int first_pair, const Interleave& s,
                std::uint8_t* top, std::ptrdiff_t stride) {
  for (int p = 0; p < 2; ++p) {
    const Terms& t = terms[first_pair + p];
    const int line = 4 * p;
    std::uint8_t* out = top + line * stride;
    {
      const __m256i tr = spread<0>(t.r), tg = spread<0>(t.g), tb = spread<0>(t.b);
      store_line(luma[line], tr, tg, tb, s, out);
      store_line(luma[line + 1], tr, tg, tb, s, out + stride);
    }
    {
      const __m256i tr = spread<1>(t.r), tg = spread<1>(t.g), tb = spread<1>(t.b);
      store_line(luma[line + 2], tr, tg, tb, s, out + 2 * stride);
      store_line(luma[line + 3], tr, tg, tb, s, out + 3 * stride);
    }
  }
}

void macroblock_to_bgr_avx2(Macroblock16& blocks, unsigned shapes, std::uint8_t* top, std::ptrdiff_t stride) {
  auto* block = reinterpret_cast<std::int16_t*>(&blocks);
  const auto at = [&](int b) { return block + b * kBlockValues; };
  const auto wider = [&](int b) {
    const unsigned first = shapes >> (kShapeBits * b) & 3u, second = shapes >> (kShapeBits * (b + 1)) & 3u;
    return first > second ? first : second;
  };
  const Interleave interleave = load_interleave();
  // The three transforms side by side, so that their chains overlap.
  __m256i chroma[8], upper[8], lower[8];
  idct_pair(at(0), at(1), wider(0), chroma);
  idct_pair(at(2), at(3), wider(2), upper);
  idct_pair(at(4), at(5), wider(4), lower);
  if (wider(0) == kDcOnly) {
    // Flat chroma: every lane of the terms holds the same value, and every line takes them.
    const Terms t = chroma_terms(chroma[0], chroma[0]);
    for (int line = 0; line < 8; ++line) {
      store_line(upper[line], t.r, t.g, t.b, interleave, top + line * stride);
      store_line(lower[line], t.r, t.g, t.b, interleave, top + (8 + line) * stride);
    }
    return;
  }
  Terms terms[4];
  for (int p = 0; p < 4; ++p) terms[p] = chroma_terms(chroma[2 * p], chroma[2 * p + 1]);
  store_half(upper, terms, 0, interleave, top, stride);
  store_half(lower, terms, 2, interleave, top + 8 * stride, stride);
}

}  // namespace

MacroblockToBgrFn avx2_macroblock_to_bgr() { return macroblock_to_bgr_avx2; }

#else

MacroblockToBgrFn avx2_macroblock_to_bgr() { return nullptr; }

#endif

}  // namespace psx::zorvel
