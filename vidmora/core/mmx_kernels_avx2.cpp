// AVX2 versions of the "MMX" path kernels: one register holds a row of two blocks.
#include "vidmora/core/mmx_kernels_avx2.h"

#if defined(__AVX2__)
#include <immintrin.h>

#include "platform/cpu/lanes16_avx2.h"
#include "vidmora/core/mmx_lanes.h"

namespace psx::vidmora::avx2 {
namespace {

using platform::lanes16::Avx2Ops;
using Size = lanes::Terms<Avx2Ops>;

__m128i load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
void store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// Only the rows the pass after the transpose reads, and packing that saturates.
struct Avx2Kernel {
  template <int Used>
  static void transpose_used(__m256i (&r)[8]) {
    // With at most four columns in use, words 4-7 of every row are zero, so the short form unpacks
    // only the low words. Registers it does not fill keep stale rows; pass_over<Used> puts Zero in
    // their place and then overwrites them with its outputs.
    if constexpr (Used > 4) {
      Avx2Ops::transpose(r);
    } else {
      const __m256i a0 = _mm256_unpacklo_epi16(r[0], r[1]), a2 = _mm256_unpacklo_epi16(r[2], r[3]);
      const __m256i a4 = _mm256_unpacklo_epi16(r[4], r[5]), a6 = _mm256_unpacklo_epi16(r[6], r[7]);
      const __m256i b0 = _mm256_unpacklo_epi32(a0, a2), b4 = _mm256_unpacklo_epi32(a4, a6);
      r[0] = _mm256_unpacklo_epi64(b0, b4);
      r[1] = _mm256_unpackhi_epi64(b0, b4);
      if constexpr (Used > 2) {
        const __m256i b1 = _mm256_unpackhi_epi32(a0, a2), b5 = _mm256_unpackhi_epi32(a4, a6);
        r[2] = _mm256_unpacklo_epi64(b1, b5);
        r[3] = _mm256_unpackhi_epi64(b1, b5);
      }
    }
  }
  // idct_pair packs with _mm256_packus_epi16, which clamps signed words to 0..255, so
  // aan_idct_within may leave out its own clamp. Any other narrowing there would need this to be
  // false.
  static constexpr bool kPackSaturates = true;
};

// Rows (or lanes, in pairs of mask bits) up to the last non-zero one.
int used_rows(const __m256i (&r)[8]) {
  const __m256i zero = _mm256_setzero_si256();
  const auto any = [&](__m256i v) { return _mm256_movemask_epi8(_mm256_cmpeq_epi16(v, zero)) != -1; };
  // Tested from the highest rows down: a lone coefficient in row 5 of either block gives 8, one in
  // row 3 gives 4. Row 0 is not tested, so two empty blocks give 1.
  if (any(_mm256_or_si256(_mm256_or_si256(r[4], r[5]), _mm256_or_si256(r[6], r[7])))) return 8;
  if (any(_mm256_or_si256(r[2], r[3]))) return 4;
  return any(r[1]) ? 2 : 1;
}
int used_columns(const __m256i (&r)[8]) {
  __m256i all = r[0];
  for (int u = 1; u < 8; ++u) all = _mm256_or_si256(all, r[u]);
  const __m128i both = _mm_or_si128(_mm256_castsi256_si128(all), _mm256_extracti128_si256(all, 1));
  const auto used =
      static_cast<unsigned>(~_mm_movemask_epi8(_mm_cmpeq_epi16(both, _mm_setzero_si128())) & 0xFFFF);
  // Each non-zero word sets two mask bits. With columns 0 and 2 in use the mask is 0x33, its top
  // bit is 5, and 5 / 2 + 1 gives 3, which form_size rounds to 4. Zero is handled apart because
  // __builtin_clz(0) is undefined.
  return used == 0 ? 0 : (31 - __builtin_clz(used)) / 2 + 1;
}

}  // namespace

// Blocks a and b side by side; both take the form of the larger.
void idct_pair(const std::int16_t* a, const std::int16_t* b, const std::int16_t* prescale,
               std::uint8_t* out_a, std::uint8_t* out_b) {
  __m256i r[8];
  for (int u = 0; u < 8; ++u) r[u] = _mm256_set_m128i(load(b + 8 * u), load(a + 8 * u));
  const int rows = Size::form_size(used_rows(r)), columns = Size::form_size(used_columns(r));
  if (rows == 1 && columns == 1) {
    // Only the DCs can be non-zero here, but the two may differ, so each fills its own half. All
    // samples of a block are then one byte value, 128 for a DC of 0.
    const __m256i dc = _mm256_set_m128i(_mm_set1_epi16(b[0]), _mm_set1_epi16(a[0]));
    const __m256i flat = lanes::aan_flat<Avx2Ops>(dc, _mm256_set1_epi16(prescale[0]));
    const __m256i bytes = _mm256_packus_epi16(flat, flat);
    for (int k = 0; k < 4; ++k) {
      store(out_a + 16 * k, _mm256_castsi256_si128(bytes));
      store(out_b + 16 * k, _mm256_extracti128_si256(bytes, 1));
    }
    return;
  }
  __m256i scale[8];
  for (int u = 0; u < 8; ++u) scale[u] = _mm256_broadcastsi128_si256(load(prescale + 8 * u));
  // All bits set in words 4-7 of each half: aan_idct_within halves row 5 in those columns only.
  const __m256i right_half = _mm256_set_epi16(-1, -1, -1, -1, 0, 0, 0, 0, -1, -1, -1, -1, 0, 0, 0, 0);
  lanes::aan_idct_sized<Avx2Ops, Avx2Kernel>(rows, columns, r, scale, right_half);
  for (int k = 0; k < 8; k += 2) {
    // Packing works inside each half, so the low half becomes rows k and k + 1 of block a and the
    // high half those of block b, 16 bytes that belong at sample 8 * k.
    const __m256i bytes = _mm256_packus_epi16(r[k], r[k + 1]);
    store(out_a + 8 * k, _mm256_castsi256_si128(bytes));
    store(out_b + 8 * k, _mm256_extracti128_si256(bytes, 1));
  }
}

namespace {

// The SSE2 kernel's arithmetic (see mmx_kernels_sse2.cpp) on a whole row of 16 pixels, two
// rows at a time; `store(row, pixels 0-3 | 8-11, pixels 4-7 | 12-15)` writes one row of
// 32-bit pixels in its form.
template <class Store>
void yuv_convert(const std::uint8_t* samples, std::uint8_t* pixels, std::ptrdiff_t stride, Store store) {
  const __m128i c128 = _mm_set1_epi16(128);
  // Three factors of kColour in the portable kernel do not fit a signed 16-bit multiplier, so
  // their whole parts are added apart: 91881 = 65536 + 26345, 116130 = 2 * 65536 - 14942, -46812 =
  // 18724 - 65536. For v = 100 mulhi gives 40 and r_term 140, the same as 9188100 >> 16.
  const __m128i k_r = _mm_set1_epi16(26345);
  const __m128i k_b = _mm_set1_epi16(-14942);
  const __m128i k_g = _mm_set_epi16(-22525, 18724, -22525, 18724, -22525, 18724, -22525, 18724);
  const auto wide = [](__m128i t) {
    // Doubles each chroma value sideways, t0 t0 t1 t1 and so on: values 0-3 cover pixels 0-7,
    // values 4-7 cover pixels 8-15.
    return _mm256_set_m128i(_mm_unpackhi_epi16(t, t), _mm_unpacklo_epi16(t, t));
  };
  for (int chroma_row = 0; chroma_row < 8; ++chroma_row) {
    const auto chroma = [&](int block) {
      return _mm_sub_epi16(_mm_cvtepu8_epi16(_mm_loadl_epi64(
                               reinterpret_cast<const __m128i*>(samples + 64 * block + 8 * chroma_row))),
                           c128);
    };
    const __m128i v = chroma(0), u = chroma(1);
    const __m128i r_term = _mm_add_epi16(v, _mm_mulhi_epi16(v, k_r));
    const __m128i b_term = _mm_add_epi16(_mm_add_epi16(u, u), _mm_mulhi_epi16(u, k_b));
    // Both products are summed in 32 bits before the shift, so green is floored once, as in the
    // portable kernel; flooring each alone could come out one lower.
    const __m128i g_mix = _mm_packs_epi32(_mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(v, u), k_g), 16),
                                          _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(v, u), k_g), 16));
    const __m256i r16 = wide(r_term), g16 = wide(_mm_sub_epi16(g_mix, v)), b16 = wide(b_term);
    const int row = 2 * chroma_row;
    const int luma = 2 + (row >> 3) * 2, line = (row & 7) * 8;
    const auto luma_row = [&](int at) {
      return _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples + 64 * luma + at)),
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples + 64 * (luma + 1) + at))));
    };
    const __m256i ya = luma_row(line), yb = luma_row(line + 8);
    // Bytes of row a then row b in each half: pixels 0-7 in the low half, 8-15 in the high.
    const __m256i b = _mm256_packus_epi16(_mm256_add_epi16(ya, b16), _mm256_add_epi16(yb, b16));
    const __m256i g = _mm256_packus_epi16(_mm256_add_epi16(ya, g16), _mm256_add_epi16(yb, g16));
    const __m256i r = _mm256_packus_epi16(_mm256_add_epi16(ya, r16), _mm256_add_epi16(yb, r16));
    const __m256i zero = _mm256_setzero_si256();
    // The lo and hi unpacks separate row a from row b while pairing blue with green and red with
    // zero; the word unpacks below join the pairs into b, g, r, 0 pixels.
    const __m256i bg_a = _mm256_unpacklo_epi8(b, g), bg_b = _mm256_unpackhi_epi8(b, g);
    const __m256i r0_a = _mm256_unpacklo_epi8(r, zero), r0_b = _mm256_unpackhi_epi8(r, zero);
    store(pixels + row * stride, _mm256_unpacklo_epi16(bg_a, r0_a), _mm256_unpackhi_epi16(bg_a, r0_a));
    store(pixels + (row + 1) * stride, _mm256_unpacklo_epi16(bg_b, r0_b), _mm256_unpackhi_epi16(bg_b, r0_b));
  }
}

}  // namespace

void yuv_to_bgrx(const std::uint8_t* samples, std::uint8_t* pixels, std::ptrdiff_t stride) {
  yuv_convert(samples, pixels, stride, [](std::uint8_t* row, __m256i first, __m256i second) {
    // 0x20 joins the two low halves into pixels 0-7, and 0x31 the two high halves into pixels
    // 8-15.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row), _mm256_permute2x128_si256(first, second, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + 32), _mm256_permute2x128_si256(first, second, 0x31));
  });
}

void yuv_to_bgr(const std::uint8_t* samples, std::uint8_t* pixels, std::ptrdiff_t stride) {
  yuv_convert(samples, pixels, stride, [](std::uint8_t* row, __m256i first, __m256i second) {
    // Each four pixels to twelve bytes at the bottom of their half, then the four pieces
    // side by side.
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4,
                                          5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i p = _mm256_shuffle_epi8(first, pack), q = _mm256_shuffle_epi8(second, pack);
    const __m128i c0 = _mm256_castsi256_si128(p), c1 = _mm256_castsi256_si128(q);
    const __m128i c2 = _mm256_extracti128_si256(p, 1), c3 = _mm256_extracti128_si256(q, 1);
    auto* out = reinterpret_cast<__m128i*>(row);
    // The -1 entries zeroed the top four bytes of each piece, so shifted pieces can be ORed. The
    // cuts fall at 12 + 4, 8 + 8 and 4 + 12 bytes: exactly 48, with nothing written beyond the
    // row's pixels.
    _mm_storeu_si128(out, _mm_or_si128(c0, _mm_slli_si128(c1, 12)));
    _mm_storeu_si128(out + 1, _mm_or_si128(_mm_srli_si128(c1, 4), _mm_slli_si128(c2, 8)));
    _mm_storeu_si128(out + 2, _mm_or_si128(_mm_srli_si128(c2, 8), _mm_slli_si128(c3, 4)));
  });
}

bool available() { return true; }

void idct_macroblock(const std::int16_t* blocks, const std::int16_t* prescale, std::uint8_t* samples) {
  for (int b = 0; b < 6; b += 2)
    idct_pair(blocks + 64 * b, blocks + 64 * (b + 1), prescale, samples + 64 * b, samples + 64 * (b + 1));
}

}  // namespace psx::vidmora::avx2

#else

namespace psx::vidmora::avx2 {
// The empty bodies below write no output, so a caller must ask available() first, as
// install_wide_kernels does.
bool available() { return false; }
void idct_macroblock(const std::int16_t*, const std::int16_t*, std::uint8_t*) {}
void yuv_to_bgrx(const std::uint8_t*, std::uint8_t*, std::ptrdiff_t) {}
void yuv_to_bgr(const std::uint8_t*, std::uint8_t*, std::ptrdiff_t) {}
}  // namespace psx::vidmora::avx2

#endif
