// AVX-512 versions of the "MMX" path kernels: one register holds a row of four blocks, one
// block a 128-bit lane, so every in-lane step of the AVX2 pair carries over unchanged.
#include "vidmora/core/mmx_kernels_avx512.h"

#if defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512VL__)
#include "platform/cpu/lanes16_avx512.h"    // <immintrin.h> with it
#include "vidmora/core/mmx_kernels_avx2.h"  // the chroma pair: a plain declaration
#include "vidmora/core/mmx_lanes.h"

namespace psx::vidmora::avx512 {
namespace {

using platform::lanes16::Avx512Ops;
using Size = lanes::Terms<Avx512Ops>;

// Only the rows the pass after the transpose reads, and packing that saturates.
struct Avx512Kernel {
  template <int Used>
  static void transpose_used(__m512i (&r)[8]) {
    if constexpr (Used > 4) {
      Avx512Ops::transpose(r);
    } else {
      const __m512i a0 = _mm512_unpacklo_epi16(r[0], r[1]), a2 = _mm512_unpacklo_epi16(r[2], r[3]);
      const __m512i a4 = _mm512_unpacklo_epi16(r[4], r[5]), a6 = _mm512_unpacklo_epi16(r[6], r[7]);
      const __m512i b0 = _mm512_unpacklo_epi32(a0, a2), b4 = _mm512_unpacklo_epi32(a4, a6);
      r[0] = _mm512_unpacklo_epi64(b0, b4);
      r[1] = _mm512_unpackhi_epi64(b0, b4);
      if constexpr (Used > 2) {
        const __m512i b1 = _mm512_unpackhi_epi32(a0, a2), b5 = _mm512_unpackhi_epi32(a4, a6);
        r[2] = _mm512_unpacklo_epi64(b1, b5);
        r[3] = _mm512_unpackhi_epi64(b1, b5);
      }
    }
  }
  static constexpr bool kPackSaturates = true;
};

// Four registers of four 128-bit lanes each, as a 4 x 4 matrix of lanes: lane j of
// register i goes to lane i of register j. It turns four blocks' rows 0-3 (one block a
// register) into rows 0-3 of the four blocks side by side, and back.
void transpose_lanes(__m512i& a, __m512i& b, __m512i& c, __m512i& d) {
  const __m512i ab_lo = _mm512_shuffle_i64x2(a, b, 0x44), ab_hi = _mm512_shuffle_i64x2(a, b, 0xEE);
  const __m512i cd_lo = _mm512_shuffle_i64x2(c, d, 0x44), cd_hi = _mm512_shuffle_i64x2(c, d, 0xEE);
  a = _mm512_shuffle_i64x2(ab_lo, cd_lo, 0x88);
  b = _mm512_shuffle_i64x2(ab_lo, cd_lo, 0xDD);
  c = _mm512_shuffle_i64x2(ab_hi, cd_hi, 0x88);
  d = _mm512_shuffle_i64x2(ab_hi, cd_hi, 0xDD);
}

bool any(__m512i v) { return _mm512_test_epi16_mask(v, v) != 0; }

// Rows up to the last non-zero one, over all the group's blocks.
int used_rows(const __m512i (&r)[8]) {
  if (any(_mm512_or_si512(_mm512_or_si512(r[4], r[5]), _mm512_or_si512(r[6], r[7])))) return 8;
  if (any(_mm512_or_si512(r[2], r[3]))) return 4;
  return any(r[1]) ? 2 : 1;
}
// Columns likewise: one mask bit a lane, the four blocks' eight bits folded together.
int used_columns(const __m512i (&r)[8]) {
  __m512i all = r[0];
  for (int u = 1; u < 8; ++u) all = _mm512_or_si512(all, r[u]);
  unsigned used = _mm512_test_epi16_mask(all, all);
  used |= used >> 16;
  used = (used | used >> 8) & 0xFFu;
  return used == 0 ? 0 : 32 - __builtin_clz(used);
}

// Four consecutive raster blocks in one group, one a lane; all take the form of the largest
// (one form for four blocks costs what the AVX2 pair pays for two). Flattened, so that each
// form keeps the group in registers.
[[gnu::flatten]] void idct_quad(const std::int16_t* in, const std::int16_t* prescale, std::uint8_t* out) {
  __m512i r[8];
  for (int half = 0; half < 2; ++half) {
    __m512i* x = r + 4 * half;
    for (int b = 0; b < 4; ++b) x[b] = _mm512_loadu_si512(in + 64 * b + 32 * half);
    transpose_lanes(x[0], x[1], x[2], x[3]);
  }
  const int rows = Size::form_size(used_rows(r)), columns = Size::form_size(used_columns(r));
  if (rows == 1 && columns == 1) {
    // Each lane's DC (its word 0) in all its words.
    const __m512i dc = _mm512_shuffle_epi8(r[0], _mm512_set1_epi16(0x0100));
    const __m512i flat = lanes::aan_flat<Avx512Ops>(dc, _mm512_set1_epi16(prescale[0]));
    const __m512i bytes = _mm512_packus_epi16(flat, flat);
    _mm512_storeu_si512(out, _mm512_shuffle_i64x2(bytes, bytes, 0x00));
    _mm512_storeu_si512(out + 64, _mm512_shuffle_i64x2(bytes, bytes, 0x55));
    _mm512_storeu_si512(out + 128, _mm512_shuffle_i64x2(bytes, bytes, 0xAA));
    _mm512_storeu_si512(out + 192, _mm512_shuffle_i64x2(bytes, bytes, 0xFF));
    return;
  }
  __m512i scale[8];
  for (int u = 0; u < 8; ++u)
    scale[u] = _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(prescale + 8 * u)));
  const __m512i right_half = _mm512_broadcast_i32x4(_mm_set_epi16(-1, -1, -1, -1, 0, 0, 0, 0));
  lanes::aan_idct_sized<Avx512Ops, Avx512Kernel>(rows, columns, r, scale, right_half);
  // Rows 2m and 2m + 1 of every block in register m; turned, one block a register.
  __m512i p0 = _mm512_packus_epi16(r[0], r[1]), p1 = _mm512_packus_epi16(r[2], r[3]);
  __m512i p2 = _mm512_packus_epi16(r[4], r[5]), p3 = _mm512_packus_epi16(r[6], r[7]);
  transpose_lanes(p0, p1, p2, p3);
  _mm512_storeu_si512(out, p0);
  _mm512_storeu_si512(out + 64, p1);
  _mm512_storeu_si512(out + 128, p2);
  _mm512_storeu_si512(out + 192, p3);
}

// The SSE2 kernel's arithmetic (see mmx_kernels_sse2.cpp) on four rows of 16 pixels at a
// time, from two chroma rows. `store(a, c, first, second)` writes rows a and c (two rows
// apart: a, b, c, d are the four) of 32-bit pixels in its form, from
// first = a 0-3 | a 8-11 | c 0-3 | c 8-11 and second = a 4-7 | a 12-15 | c 4-7 | c 12-15.
template <class Store>
void yuv_convert(const std::uint8_t* samples, std::uint8_t* pixels, std::ptrdiff_t stride, Store store) {
  const __m256i c128 = _mm256_set1_epi16(128);
  const __m256i k_r = _mm256_set1_epi16(26345);
  const __m256i k_b = _mm256_set1_epi16(-14942);
  const __m256i k_g = _mm256_set1_epi32(static_cast<int>((static_cast<unsigned>(-22525) << 16) | 18724u));
  // Word i of the result is word i / 2 of the chroma terms: each value covers two pixels.
  const __m512i twice_each =
      _mm512_set_epi32(0x000F000F, 0x000E000E, 0x000D000D, 0x000C000C, 0x000B000B, 0x000A000A, 0x00090009,
                       0x00080008, 0x00070007, 0x00060006, 0x00050005, 0x00040004, 0x00030003, 0x00020002,
                       0x00010001, 0x00000000);
  const auto wide = [&](__m256i t) {
    return _mm512_permutexvar_epi16(twice_each, _mm512_castsi256_si512(t));
  };
  const __m512i zero = _mm512_setzero_si512();
  for (int pair = 0; pair < 4; ++pair) {
    // Chroma rows 2 pair and 2 pair + 1, eight values each.
    const auto chroma = [&](int block) {
      return _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(
                                  reinterpret_cast<const __m128i*>(samples + 64 * block + 16 * pair))),
                              c128);
    };
    const __m256i v = chroma(0), u = chroma(1);
    const __m256i r_term = _mm256_add_epi16(v, _mm256_mulhi_epi16(v, k_r));
    const __m256i b_term = _mm256_add_epi16(_mm256_add_epi16(u, u), _mm256_mulhi_epi16(u, k_b));
    const __m256i g_mix =
        _mm256_packs_epi32(_mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(v, u), k_g), 16),
                           _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(v, u), k_g), 16));
    const __m512i r16 = wide(r_term), g16 = wide(_mm256_sub_epi16(g_mix, v)), b16 = wide(b_term);
    // Rows a-d = 4 pair .. 4 pair + 3 lie in one pair of luma blocks, 32 bytes of each.
    const int row = 4 * pair;
    const int luma = 2 + (row >> 3) * 2, line = (row & 7) * 8;
    const __m256i left = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + 64 * luma + line));
    const __m256i right =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + 64 * (luma + 1) + line));
    const __m512i ya = _mm512_cvtepu8_epi16(_mm256_unpacklo_epi64(left, right));  // rows a and c
    const __m512i yb = _mm512_cvtepu8_epi16(_mm256_unpackhi_epi64(left, right));  // rows b and d
    // Bytes of a then b in lanes 0-1 (pixels 0-7, 8-15), of c then d in lanes 2-3.
    const __m512i b = _mm512_packus_epi16(_mm512_add_epi16(ya, b16), _mm512_add_epi16(yb, b16));
    const __m512i g = _mm512_packus_epi16(_mm512_add_epi16(ya, g16), _mm512_add_epi16(yb, g16));
    const __m512i r = _mm512_packus_epi16(_mm512_add_epi16(ya, r16), _mm512_add_epi16(yb, r16));
    const __m512i bg_a = _mm512_unpacklo_epi8(b, g), bg_b = _mm512_unpackhi_epi8(b, g);
    const __m512i r0_a = _mm512_unpacklo_epi8(r, zero), r0_b = _mm512_unpackhi_epi8(r, zero);
    std::uint8_t* at = pixels + row * stride;
    store(at, at + 2 * stride, _mm512_unpacklo_epi16(bg_a, r0_a), _mm512_unpackhi_epi16(bg_a, r0_a));
    store(at + stride, at + 3 * stride, _mm512_unpacklo_epi16(bg_b, r0_b), _mm512_unpackhi_epi16(bg_b, r0_b));
  }
}

}  // namespace

void yuv_to_bgrx(const std::uint8_t* samples, std::uint8_t* pixels, std::ptrdiff_t stride) {
  yuv_convert(samples, pixels, stride, [](std::uint8_t* a, std::uint8_t* c, __m512i first, __m512i second) {
    const __m512i take_a = _mm512_set_epi64(11, 10, 3, 2, 9, 8, 1, 0);
    const __m512i take_c = _mm512_set_epi64(15, 14, 7, 6, 13, 12, 5, 4);
    _mm512_storeu_si512(a, _mm512_permutex2var_epi64(first, take_a, second));
    _mm512_storeu_si512(c, _mm512_permutex2var_epi64(first, take_c, second));
  });
}

void yuv_to_bgr(const std::uint8_t* samples, std::uint8_t* pixels, std::ptrdiff_t stride) {
  yuv_convert(samples, pixels, stride, [](std::uint8_t* a, std::uint8_t* c, __m512i first, __m512i second) {
    // Each four pixels to twelve bytes at the bottom of their lane, then the pieces of a row
    // side by side: 48 bytes, and nothing written past them.
    const __m512i pack =
        _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
    const __m512i p = _mm512_shuffle_epi8(first, pack), q = _mm512_shuffle_epi8(second, pack);
    const __m512i take_a = _mm512_set_epi32(0, 0, 0, 0, 22, 21, 20, 6, 5, 4, 18, 17, 16, 2, 1, 0);
    const __m512i take_c = _mm512_set_epi32(0, 0, 0, 0, 30, 29, 28, 14, 13, 12, 26, 25, 24, 10, 9, 8);
    _mm512_mask_storeu_epi32(a, 0x0FFF, _mm512_permutex2var_epi32(p, take_a, q));
    _mm512_mask_storeu_epi32(c, 0x0FFF, _mm512_permutex2var_epi32(p, take_c, q));
  });
}

bool available() { return true; }

void idct_macroblock(const std::int16_t* blocks, const std::int16_t* prescale, std::uint8_t* samples) {
  idct_quad(blocks + 64 * 2, prescale, samples + 64 * 2);
  // The chroma pair in a 512-bit group (two lanes idle) measured slower than the AVX2 pair.
  avx2::idct_pair(blocks, blocks + 64, prescale, samples, samples + 64);
}

}  // namespace psx::vidmora::avx512

#else

namespace psx::vidmora::avx512 {
bool available() { return false; }
void idct_macroblock(const std::int16_t*, const std::int16_t*, std::uint8_t*) {}
void yuv_to_bgrx(const std::uint8_t*, std::uint8_t*, std::ptrdiff_t) {}
void yuv_to_bgr(const std::uint8_t*, std::uint8_t*, std::ptrdiff_t) {}
}  // namespace psx::vidmora::avx512

#endif
