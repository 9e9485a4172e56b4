// 32-bit pixels (blue, green, red, fourth byte) in SSE2 registers packed to 24-bit ones:
// shared by the row copy of the output picture and the colour conversion that writes
// 24-bit rows itself.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstdint>

namespace psx::vidmora::sse2 {

// Four pixels in a register to twelve bytes at its bottom: each 64-bit half packs its two
// pixels into six bytes, then the upper six move down next to the lower ones.
inline __m128i pack_four(__m128i x) {
  const __m128i colour = _mm_and_si128(x, _mm_set1_epi32(0x00FFFFFF));
  const __m128i pairs = _mm_or_si128(_mm_and_si128(colour, _mm_set_epi32(0, -1, 0, -1)),
                                     _mm_slli_epi64(_mm_srli_epi64(colour, 32), 24));
  const __m128i low_half = _mm_set_epi32(0, 0, -1, -1);
  return _mm_or_si128(_mm_and_si128(pairs, low_half), _mm_srli_si128(_mm_andnot_si128(low_half, pairs), 2));
}

// Sixteen pixels in four registers to 48 bytes at `dst`.
inline void store_sixteen_bgr(__m128i a, __m128i b, __m128i c, __m128i d, std::uint8_t* dst) {
  const __m128i p0 = pack_four(a), p1 = pack_four(b), p2 = pack_four(c), p3 = pack_four(d);
  auto* out = reinterpret_cast<__m128i*>(dst);
  _mm_storeu_si128(out, _mm_or_si128(p0, _mm_slli_si128(p1, 12)));
  _mm_storeu_si128(out + 1, _mm_or_si128(_mm_srli_si128(p1, 4), _mm_slli_si128(p2, 8)));
  _mm_storeu_si128(out + 2, _mm_or_si128(_mm_srli_si128(p2, 8), _mm_slli_si128(p3, 4)));
}

}  // namespace psx::vidmora::sse2

#endif
