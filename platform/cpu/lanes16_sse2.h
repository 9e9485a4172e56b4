// The SSE2 form of lanes16.h: the same operations on __m128i, bit for bit.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstdint>

namespace psx::platform::lanes16 {

// Supplies kernels with arithmetic on eight signed 16-bit lanes held in one SSE2 register. The
// operations keep no state and return their result, except transpose, which rewrites its eight
// rows in place. It is declared ahead because Sse2Ops forwards to it before its body appears.
inline void transpose(__m128i (&r)[8]);

struct Sse2Ops {
  static __m128i splat(std::int16_t c) { return _mm_set1_epi16(c); }
  static __m128i adds(__m128i a, __m128i b) { return _mm_adds_epi16(a, b); }
  static __m128i subs(__m128i a, __m128i b) { return _mm_subs_epi16(a, b); }
  static __m128i mulhi(__m128i a, std::int16_t c) { return _mm_mulhi_epi16(a, _mm_set1_epi16(c)); }
  static __m128i mulhi_lanes(__m128i a, __m128i b) { return _mm_mulhi_epi16(a, b); }
  // Saturates, unlike a left shift: 20000 gives 32767.
  static __m128i twice(__m128i a) { return _mm_adds_epi16(a, a); }
  static __m128i sra1(__m128i a) { return _mm_srai_epi16(a, 1); }
  // The count travels in a register, so `n` need not be a compile-time constant.
  static __m128i sra(__m128i a, int n) { return _mm_sra_epi16(a, _mm_cvtsi32_si128(n)); }
  static __m128i select(__m128i mask, __m128i yes, __m128i no) {
    // andnot inverts its first operand, so the mask must come first.
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
  }
  static __m128i clamp_byte(__m128i a) {
    // Signed compares: -5 becomes 0 and 300 becomes 255.
    return _mm_min_epi16(_mm_max_epi16(a, _mm_setzero_si128()), _mm_set1_epi16(255));
  }
  static void transpose(__m128i (&r)[8]) { lanes16::transpose(r); }
};

// An 8 x 8 block of 16-bit values held as eight rows: rows become columns.
inline void transpose(__m128i (&r)[8]) {
  const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
  const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
  const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
  const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
  // b0 now holds columns 0 and 1 of rows 0-3, and b4 the same columns of rows 4-7.
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  // Joining the halves completes each column; the inputs are all in locals, so overwriting r is
  // harmless.
  r[0] = _mm_unpacklo_epi64(b0, b4);
  r[1] = _mm_unpackhi_epi64(b0, b4);
  r[2] = _mm_unpacklo_epi64(b1, b5);
  r[3] = _mm_unpackhi_epi64(b1, b5);
  r[4] = _mm_unpacklo_epi64(b2, b6);
  r[5] = _mm_unpackhi_epi64(b2, b6);
  r[6] = _mm_unpacklo_epi64(b3, b7);
  r[7] = _mm_unpackhi_epi64(b3, b7);
}

}  // namespace psx::platform::lanes16

#endif
