// SSE2 versions of the "MMX" path kernels.
#include "platform/cpu/cpu_features.h"
#include "vidmora/core/mmx_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>

#include "vidmora/core/mmx_lanes.h"

namespace psx::vidmora {
namespace {

struct Sse2 {
  __m128i v;
  static Sse2 splat(int x) { return {_mm_set1_epi16(static_cast<short>(x))}; }
};

[[maybe_unused]] inline Sse2 adds(Sse2 a, Sse2 b) { return {_mm_adds_epi16(a.v, b.v)}; }
[[maybe_unused]] inline Sse2 subs(Sse2 a, Sse2 b) { return {_mm_subs_epi16(a.v, b.v)}; }
[[maybe_unused]] inline Sse2 mulhi(Sse2 a, Sse2 b) { return {_mm_mulhi_epi16(a.v, b.v)}; }
[[maybe_unused]] inline Sse2 mulhi(Sse2 a, std::int16_t c) { return {_mm_mulhi_epi16(a.v, _mm_set1_epi16(c))}; }
[[maybe_unused]] inline Sse2 srai(Sse2 a, int n) { return {_mm_sra_epi16(a.v, _mm_cvtsi32_si128(n))}; }
[[maybe_unused]] inline Sse2 select(Sse2 mask, Sse2 yes, Sse2 no) {
  return {_mm_or_si128(_mm_and_si128(mask.v, yes.v), _mm_andnot_si128(mask.v, no.v))};
}
[[maybe_unused]] inline Sse2 clamp_byte(Sse2 a) {
  return {_mm_min_epi16(_mm_max_epi16(a.v, _mm_setzero_si128()), _mm_set1_epi16(255))};
}
[[maybe_unused]] inline void transpose(Sse2 (&r)[8]) {
  const __m128i a0 = _mm_unpacklo_epi16(r[0].v, r[1].v), a1 = _mm_unpackhi_epi16(r[0].v, r[1].v);
  const __m128i a2 = _mm_unpacklo_epi16(r[2].v, r[3].v), a3 = _mm_unpackhi_epi16(r[2].v, r[3].v);
  const __m128i a4 = _mm_unpacklo_epi16(r[4].v, r[5].v), a5 = _mm_unpackhi_epi16(r[4].v, r[5].v);
  const __m128i a6 = _mm_unpacklo_epi16(r[6].v, r[7].v), a7 = _mm_unpackhi_epi16(r[6].v, r[7].v);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  r[0].v = _mm_unpacklo_epi64(b0, b4);
  r[1].v = _mm_unpackhi_epi64(b0, b4);
  r[2].v = _mm_unpacklo_epi64(b1, b5);
  r[3].v = _mm_unpackhi_epi64(b1, b5);
  r[4].v = _mm_unpacklo_epi64(b2, b6);
  r[5].v = _mm_unpackhi_epi64(b2, b6);
  r[6].v = _mm_unpacklo_epi64(b3, b7);
  r[7].v = _mm_unpackhi_epi64(b3, b7);
}

__m128i load8(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

void idct_aan_sse2(const Block& coefficients, SampleBlock& out) {
  Sse2 r[8], prescale[8];
  for (int u = 0; u < 8; ++u) {
    r[u].v = load8(coefficients.data() + 8 * u);
    prescale[u].v = load8(kAanPrescale.data() + 8 * u);
  }
  const Sse2 right_half{_mm_set_epi16(-1, -1, -1, -1, 0, 0, 0, 0)};
  lanes::aan_idct(r, prescale, right_half);
  for (int k = 0; k < 8; k += 2)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.data() + 8 * k), _mm_packus_epi16(r[k].v, r[k + 1].v));
}

// The table arithmetic rewritten without tables. With v = Cr - 128, u = Cb - 128 and the
// luma term g x 65536 an exact multiple of 65536:
//   R = g + v + ((v x 26345) >> 16)            (91881 = 65536 + 26345)
//   G = g - v + ((v x 18724 - u x 22525) >> 16)  (46812 = 65536 - 18724)
//   B = g + 2u + ((u x -14942) >> 16)           (116130 = 131072 - 14942)
// Every term fits 16 bits before the final saturation to 0..255.
void yuv_to_bgrx_sse2(const MacroblockSamples& mb, std::uint8_t* pixels, std::size_t stride) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i c128 = _mm_set1_epi16(128);
  const __m128i k_r = _mm_set1_epi16(26345);
  const __m128i k_b = _mm_set1_epi16(-14942);
  const __m128i k_g = _mm_set_epi16(-22525, 18724, -22525, 18724, -22525, 18724, -22525, 18724);
  for (std::size_t chroma_row = 0; chroma_row < 8; ++chroma_row) {
    const std::uint8_t* cr = mb[0].data() + chroma_row * 8;
    const std::uint8_t* cb = mb[1].data() + chroma_row * 8;
    const __m128i v = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr)), zero), c128);
    const __m128i u = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb)), zero), c128);
    const __m128i r_term = _mm_add_epi16(v, _mm_mulhi_epi16(v, k_r));
    const __m128i b_term = _mm_add_epi16(_mm_add_epi16(u, u), _mm_mulhi_epi16(u, k_b));
    const __m128i g_mix = _mm_packs_epi32(_mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(v, u), k_g), 16),
                                          _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(v, u), k_g), 16));
    const __m128i g_term = _mm_sub_epi16(g_mix, v);
    // Each chroma value covers two neighbouring pixels of two rows.
    const __m128i r_lo = _mm_unpacklo_epi16(r_term, r_term), r_hi = _mm_unpackhi_epi16(r_term, r_term);
    const __m128i g_lo = _mm_unpacklo_epi16(g_term, g_term), g_hi = _mm_unpackhi_epi16(g_term, g_term);
    const __m128i b_lo = _mm_unpacklo_epi16(b_term, b_term), b_hi = _mm_unpackhi_epi16(b_term, b_term);
    for (std::size_t row = 2 * chroma_row; row < 2 * chroma_row + 2; ++row) {
      const std::size_t top_or_bottom = (row >> 3) * 2, line = (row & 7) * 8;
      const __m128i luma =
          _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&mb[2 + top_or_bottom][line])),
                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&mb[3 + top_or_bottom][line])));
      const __m128i y_lo = _mm_unpacklo_epi8(luma, zero), y_hi = _mm_unpackhi_epi8(luma, zero);
      const __m128i b = _mm_packus_epi16(_mm_add_epi16(y_lo, b_lo), _mm_add_epi16(y_hi, b_hi));
      const __m128i g = _mm_packus_epi16(_mm_add_epi16(y_lo, g_lo), _mm_add_epi16(y_hi, g_hi));
      const __m128i r = _mm_packus_epi16(_mm_add_epi16(y_lo, r_lo), _mm_add_epi16(y_hi, r_hi));
      const __m128i bg_lo = _mm_unpacklo_epi8(b, g), bg_hi = _mm_unpackhi_epi8(b, g);
      const __m128i r0_lo = _mm_unpacklo_epi8(r, zero), r0_hi = _mm_unpackhi_epi8(r, zero);
      auto* out = reinterpret_cast<__m128i*>(pixels + row * stride);
      _mm_storeu_si128(out + 0, _mm_unpacklo_epi16(bg_lo, r0_lo));
      _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(bg_lo, r0_lo));
      _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(bg_hi, r0_hi));
      _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(bg_hi, r0_hi));
    }
  }
}

}  // namespace

bool sse2_mmx_kernels(MmxKernels& out) {
  if (!platform::detect_cpu_features().sse2) return false;
  out = {idct_aan_sse2, yuv_to_bgrx_sse2, "sse2"};
  return true;
}

}  // namespace psx::vidmora

#else

namespace psx::vidmora {
bool sse2_mmx_kernels(MmxKernels&) { return false; }
}  // namespace psx::vidmora

#endif
