// The AVX-512 form of lanes16.h: the same operations on __m512i, 32 lanes, bit for bit.
// Like the AVX2 form it never crosses a 128-bit lane: a register holds one row of four
// 8 x 8 blocks, one block a lane, and transpose() turns all four.
// Include only from sources compiled for AVX-512 (psx_avx512_sources).
#pragma once

#if defined(__AVX512F__) && defined(__AVX512BW__)
#include <immintrin.h>

#include <cstdint>

namespace psx::platform::lanes16 {

struct Avx512Ops {
  static __m512i splat(std::int16_t c) { return _mm512_set1_epi16(c); }
  static __m512i adds(__m512i a, __m512i b) { return _mm512_adds_epi16(a, b); }
  static __m512i subs(__m512i a, __m512i b) { return _mm512_subs_epi16(a, b); }
  static __m512i mulhi(__m512i a, std::int16_t c) { return _mm512_mulhi_epi16(a, _mm512_set1_epi16(c)); }
  static __m512i mulhi_lanes(__m512i a, __m512i b) { return _mm512_mulhi_epi16(a, b); }
  static __m512i twice(__m512i a) { return _mm512_adds_epi16(a, a); }
  static __m512i sra1(__m512i a) { return _mm512_srai_epi16(a, 1); }
  static __m512i sra(__m512i a, int n) { return _mm512_sra_epi16(a, _mm_cvtsi32_si128(n)); }
  // 0xCA is mask ? yes : no, bit by bit.
  static __m512i select(__m512i mask, __m512i yes, __m512i no) {
    return _mm512_ternarylogic_epi64(mask, yes, no, 0xCA);
  }
  static __m512i clamp_byte(__m512i a) {
    return _mm512_min_epi16(_mm512_max_epi16(a, _mm512_setzero_si512()), _mm512_set1_epi16(255));
  }
  // The four blocks' rows become their columns.
  static void transpose(__m512i (&r)[8]) {
    const __m512i a0 = _mm512_unpacklo_epi16(r[0], r[1]), a1 = _mm512_unpackhi_epi16(r[0], r[1]);
    const __m512i a2 = _mm512_unpacklo_epi16(r[2], r[3]), a3 = _mm512_unpackhi_epi16(r[2], r[3]);
    const __m512i a4 = _mm512_unpacklo_epi16(r[4], r[5]), a5 = _mm512_unpackhi_epi16(r[4], r[5]);
    const __m512i a6 = _mm512_unpacklo_epi16(r[6], r[7]), a7 = _mm512_unpackhi_epi16(r[6], r[7]);
    const __m512i b0 = unpacklo32(a0, a2), b1 = unpackhi32(a0, a2);
    const __m512i b2 = unpacklo32(a1, a3), b3 = unpackhi32(a1, a3);
    const __m512i b4 = unpacklo32(a4, a6), b5 = unpackhi32(a4, a6);
    const __m512i b6 = unpacklo32(a5, a7), b7 = unpackhi32(a5, a7);
    r[0] = unpacklo64(b0, b4);
    r[1] = unpackhi64(b0, b4);
    r[2] = unpacklo64(b1, b5);
    r[3] = unpackhi64(b1, b5);
    r[4] = unpacklo64(b2, b6);
    r[5] = unpackhi64(b2, b6);
    r[6] = unpacklo64(b3, b7);
    r[7] = unpackhi64(b3, b7);
  }
  // The 32- and 64-bit unpacks through their masked forms with every lane taken: the plain
  // ones start from an undefined register that GCC 12 warns about.
  static __m512i unpacklo32(__m512i a, __m512i b) { return _mm512_mask_unpacklo_epi32(a, 0xFFFF, a, b); }
  static __m512i unpackhi32(__m512i a, __m512i b) { return _mm512_mask_unpackhi_epi32(a, 0xFFFF, a, b); }
  static __m512i unpacklo64(__m512i a, __m512i b) { return _mm512_mask_unpacklo_epi64(a, 0xFF, a, b); }
  static __m512i unpackhi64(__m512i a, __m512i b) { return _mm512_mask_unpackhi_epi64(a, 0xFF, a, b); }
};

}  // namespace psx::platform::lanes16

#endif
