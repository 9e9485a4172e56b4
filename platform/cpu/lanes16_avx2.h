// The AVX2 form of lanes16.h: the same operations on __m256i, sixteen lanes, bit for bit.
// Lane-crossing is never needed by the block kernels: a register holds one row of two
// 8 x 8 blocks (low half one block, high half the other), and transpose() turns both.
// Include only from sources compiled for AVX2 (psx_avx2_sources).
#pragma once

#if defined(__AVX2__)
#include <immintrin.h>

#include <cstdint>

namespace psx::platform::lanes16 {

struct Avx2Ops {
  static __m256i splat(std::int16_t c) { return _mm256_set1_epi16(c); }
  static __m256i adds(__m256i a, __m256i b) { return _mm256_adds_epi16(a, b); }
  static __m256i subs(__m256i a, __m256i b) { return _mm256_subs_epi16(a, b); }
  static __m256i mulhi(__m256i a, std::int16_t c) { return _mm256_mulhi_epi16(a, _mm256_set1_epi16(c)); }
  static __m256i mulhi_lanes(__m256i a, __m256i b) { return _mm256_mulhi_epi16(a, b); }
  static __m256i twice(__m256i a) { return _mm256_adds_epi16(a, a); }
  static __m256i sra1(__m256i a) { return _mm256_srai_epi16(a, 1); }
  static __m256i sra(__m256i a, int n) { return _mm256_sra_epi16(a, _mm_cvtsi32_si128(n)); }
  static __m256i select(__m256i mask, __m256i yes, __m256i no) {
    return _mm256_or_si256(_mm256_and_si256(mask, yes), _mm256_andnot_si256(mask, no));
  }
  static __m256i clamp_byte(__m256i a) {
    return _mm256_min_epi16(_mm256_max_epi16(a, _mm256_setzero_si256()), _mm256_set1_epi16(255));
  }
  // Both blocks' rows become their columns.
  static void transpose(__m256i (&r)[8]) {
    const __m256i a0 = _mm256_unpacklo_epi16(r[0], r[1]), a1 = _mm256_unpackhi_epi16(r[0], r[1]);
    const __m256i a2 = _mm256_unpacklo_epi16(r[2], r[3]), a3 = _mm256_unpackhi_epi16(r[2], r[3]);
    const __m256i a4 = _mm256_unpacklo_epi16(r[4], r[5]), a5 = _mm256_unpackhi_epi16(r[4], r[5]);
    const __m256i a6 = _mm256_unpacklo_epi16(r[6], r[7]), a7 = _mm256_unpackhi_epi16(r[6], r[7]);
    const __m256i b0 = _mm256_unpacklo_epi32(a0, a2), b1 = _mm256_unpackhi_epi32(a0, a2);
    const __m256i b2 = _mm256_unpacklo_epi32(a1, a3), b3 = _mm256_unpackhi_epi32(a1, a3);
    const __m256i b4 = _mm256_unpacklo_epi32(a4, a6), b5 = _mm256_unpackhi_epi32(a4, a6);
    const __m256i b6 = _mm256_unpacklo_epi32(a5, a7), b7 = _mm256_unpackhi_epi32(a5, a7);
    r[0] = _mm256_unpacklo_epi64(b0, b4);
    r[1] = _mm256_unpackhi_epi64(b0, b4);
    r[2] = _mm256_unpacklo_epi64(b1, b5);
    r[3] = _mm256_unpackhi_epi64(b1, b5);
    r[4] = _mm256_unpacklo_epi64(b2, b6);
    r[5] = _mm256_unpackhi_epi64(b2, b6);
    r[6] = _mm256_unpacklo_epi64(b3, b7);
    r[7] = _mm256_unpackhi_epi64(b3, b7);
  }
};

}  // namespace psx::platform::lanes16

#endif
