// The AVX-512 form of lanes16.h: the same operations on __m512i, 32 lanes, bit for bit.
// Like the AVX2 form it never crosses a 128-bit lane: a register holds one row of four
// 8 x 8 blocks, one block a lane, and transpose() turns all four.
// Include only from sources compiled for AVX-512 (psx_avx512_sources).
#pragma once

#if defined(__AVX512F__) && defined(__AVX512BW__)
// GCC 12's AVX-512 intrinsics start many results from a deliberately undefined register and
// then warn about it where they are inlined; the warning is about their code, not ours.
// Sources of AVX-512 kernels take <immintrin.h> through this header, first.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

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
    const __m512i b0 = _mm512_unpacklo_epi32(a0, a2), b1 = _mm512_unpackhi_epi32(a0, a2);
    const __m512i b2 = _mm512_unpacklo_epi32(a1, a3), b3 = _mm512_unpackhi_epi32(a1, a3);
    const __m512i b4 = _mm512_unpacklo_epi32(a4, a6), b5 = _mm512_unpackhi_epi32(a4, a6);
    const __m512i b6 = _mm512_unpacklo_epi32(a5, a7), b7 = _mm512_unpackhi_epi32(a5, a7);
    r[0] = _mm512_unpacklo_epi64(b0, b4);
    r[1] = _mm512_unpackhi_epi64(b0, b4);
    r[2] = _mm512_unpacklo_epi64(b1, b5);
    r[3] = _mm512_unpackhi_epi64(b1, b5);
    r[4] = _mm512_unpacklo_epi64(b2, b6);
    r[5] = _mm512_unpackhi_epi64(b2, b6);
    r[6] = _mm512_unpacklo_epi64(b3, b7);
    r[7] = _mm512_unpackhi_epi64(b3, b7);
  }
};

}  // namespace psx::platform::lanes16

#endif
