// SSE2 versions of the "MMX" path kernels.
#include "vidmora/core/mmx_kernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include <bit>

#include "platform/cpu/lanes16_sse2.h"
#include "vidmora/core/bgr_pack_sse2.h"
#include "vidmora/core/mmx_lanes.h"

namespace psx::vidmora {
namespace {

using platform::lanes16::Sse2Ops;
using Size = lanes::Terms<Sse2Ops>;

__m128i load8(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

// Only the rows the pass after the transpose reads, and packing that saturates.
struct Sse2Kernel {
  template <int Used>
  static void transpose_used(__m128i (&r)[8]) {
    // Up to four columns sit in the low half of each row, so the short form never touches the high
    // halves. All eight rows are still needed, since the column pass before it fills every one.
    // For Used of 2 or less, r[2] to r[7] keep untransposed data that the row pass replaces with
    // Zero.
    if constexpr (Used > 4) {
      Sse2Ops::transpose(r);
    } else {
      const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a2 = _mm_unpacklo_epi16(r[2], r[3]);
      const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a6 = _mm_unpacklo_epi16(r[6], r[7]);
      const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b4 = _mm_unpacklo_epi32(a4, a6);
      r[0] = _mm_unpacklo_epi64(b0, b4);
      r[1] = _mm_unpackhi_epi64(b0, b4);
      if constexpr (Used > 2) {
        const __m128i b1 = _mm_unpackhi_epi32(a0, a2), b5 = _mm_unpackhi_epi32(a4, a6);
        r[2] = _mm_unpacklo_epi64(b1, b5);
        r[3] = _mm_unpackhi_epi64(b1, b5);
      }
    }
  }
  // The transform drops its clamp because of this, which makes the packus in idct_aan_sse2 part of
  // the arithmetic: it is what brings the samples into 0..255.
  static constexpr bool kPackSaturates = true;
};

// Rows up to the last non-zero one; lanes likewise (two mask bits a lane).
int used_rows(const __m128i (&r)[8]) {
  const __m128i zero = _mm_setzero_si128();
  const auto any = [&](__m128i v) { return _mm_movemask_epi8(_mm_cmpeq_epi16(v, zero)) != 0xFFFF; };
  // The groups are tested from the bottom of the block up, and the first one with a non-zero lane
  // decides. Since the result is 1, 2, 4 or 8, form_size leaves it unchanged.
  if (any(_mm_or_si128(_mm_or_si128(r[4], r[5]), _mm_or_si128(r[6], r[7])))) return 8;
  if (any(_mm_or_si128(r[2], r[3]))) return 4;
  return any(r[1]) ? 2 : 1;
}
int used_columns(const __m128i (&r)[8]) {
  __m128i all = r[0];
  for (int u = 1; u < 8; ++u) all = _mm_or_si128(all, r[u]);
  const auto used =
      static_cast<unsigned>(~_mm_movemask_epi8(_mm_cmpeq_epi16(all, _mm_setzero_si128())) & 0xFFFF);
  // The highest set bit divided by two is the last used lane. With a coefficient in lane 5, bits
  // 10 and 11 are set, and 11 / 2 + 1 gives 6, so the full form of 8 is taken.
  return used == 0 ? 0 : (31 - std::countl_zero(used)) / 2 + 1;
}

// The form of the transform that fits the block's non-zero coefficients: the same bits.
void idct_aan_sse2(const Block& coefficients, SampleBlock& out) {
  __m128i r[8];
  for (int u = 0; u < 8; ++u) r[u] = load8(coefficients.data() + 8 * u);
  // Rows and columns are measured apart, so a block with coefficients only along its top row runs
  // a 1 x 8 form: one row to prescale and a column pass with seven inputs known to be zero.
  const int rows = Size::form_size(used_rows(r)), columns = Size::form_size(used_columns(r));
  auto* to = reinterpret_cast<__m128i*>(out.data());
  // The general dispatcher leaves this case to its caller. It covers the all-zero block as well,
  // where used_columns gives 0 and form_size makes it 1.
  if (rows == 1 && columns == 1) {
    const __m128i flat =
        lanes::aan_flat<Sse2Ops>(_mm_set1_epi16(coefficients[0]), _mm_set1_epi16(kAanPrescaleMmx[0]));
    const __m128i bytes = _mm_packus_epi16(flat, flat);
    for (int k = 0; k < 4; ++k) _mm_storeu_si128(to + k, bytes);
    return;
  }
  __m128i prescale[8];
  for (int u = 0; u < 8; ++u) prescale[u] = load8(kAanPrescaleMmx.data() + 8 * u);
  // All ones in lanes 4-7, the top four arguments. It limits the halving of row 5 to the columns
  // whose prescale factors are doubled.
  const __m128i right_half = _mm_set_epi16(-1, -1, -1, -1, 0, 0, 0, 0);
  lanes::aan_idct_sized<Sse2Ops, Sse2Kernel>(rows, columns, r, prescale, right_half);
  // Each pack joins two rows of eight into 16 bytes, so k / 2 counts registers: rows 6 and 7 go to
  // the fourth.
  for (int k = 0; k < 8; k += 2) _mm_storeu_si128(to + k / 2, _mm_packus_epi16(r[k], r[k + 1]));
}

void idct_macroblock_sse2(const MacroblockBlocks& blocks, MacroblockSamples& out) {
  for (std::size_t b = 0; b < 6; ++b) idct_aan_sse2(blocks[b], out[b]);
}

// The table arithmetic rewritten without tables. With v = Cr - 128, u = Cb - 128 and the
// luma term g x 65536 an exact multiple of 65536:
//   R = g + v + ((v x 26345) >> 16)            (91881 = 65536 + 26345)
//   G = g - v + ((v x 18724 - u x 22525) >> 16)  (46812 = 65536 - 18724)
//   B = g + 2u + ((u x -14942) >> 16)           (116130 = 131072 - 14942)
// Every term fits 16 bits before the final saturation to 0..255.
// `store(row, pixels 0-3, 4-7, 8-11, 12-15)` writes a row of 32-bit pixels in its form.
template <class Store>
void yuv_convert_sse2(const MacroblockSamples& mb, std::uint8_t* pixels, std::ptrdiff_t stride, Store store) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i c128 = _mm_set1_epi16(128);
  // The table factors 91881, 46812 and 116130 do not fit a signed 16-bit lane, so whole multiples
  // of the chroma value are split off and only the remainders are multiplied.
  const __m128i k_r = _mm_set1_epi16(26345);
  const __m128i k_b = _mm_set1_epi16(-14942);
  // Arguments start at the top lane, so 18724 meets v and -22525 meets u in the interleaved pairs
  // below. Swapping either order would exchange the two chroma weights.
  const __m128i k_g = _mm_set_epi16(-22525, 18724, -22525, 18724, -22525, 18724, -22525, 18724);
  for (std::size_t chroma_row = 0; chroma_row < 8; ++chroma_row) {
    const std::uint8_t* cr = mb[0].data() + chroma_row * 8;
    const std::uint8_t* cb = mb[1].data() + chroma_row * 8;
    const __m128i v =
        _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr)), zero), c128);
    const __m128i u =
        _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb)), zero), c128);
    // The high half of a product is its floor after division by 65536, which is what the tables'
    // shift does. For v = -100, -2634500 gives -41 and the term is -141, the same as -9188100 >>
    // 16.
    const __m128i r_term = _mm_add_epi16(v, _mm_mulhi_epi16(v, k_r));
    const __m128i b_term = _mm_add_epi16(_mm_add_epi16(u, u), _mm_mulhi_epi16(u, k_b));
    // Both products are summed in 32 bits before the one shift, as flooring them apart could come
    // out one lower. For v = u = 100 the sum -380100 gives -6, and g_term becomes -106.
    const __m128i g_mix = _mm_packs_epi32(_mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(v, u), k_g), 16),
                                          _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(v, u), k_g), 16));
    const __m128i g_term = _mm_sub_epi16(g_mix, v);
    // Each chroma value covers two neighbouring pixels of two rows.
    const __m128i r_lo = _mm_unpacklo_epi16(r_term, r_term), r_hi = _mm_unpackhi_epi16(r_term, r_term);
    const __m128i g_lo = _mm_unpacklo_epi16(g_term, g_term), g_hi = _mm_unpackhi_epi16(g_term, g_term);
    const __m128i b_lo = _mm_unpacklo_epi16(b_term, b_term), b_hi = _mm_unpackhi_epi16(b_term, b_term);
    for (std::size_t row = 2 * chroma_row; row < 2 * chroma_row + 2; ++row) {
      // The top eight rows use luma blocks 2 and 3, the others 4 and 5. Row 11 therefore reads
      // from entry 24, the fourth row of blocks 4 and 5.
      const std::size_t top_or_bottom = (row >> 3) * 2, line = (row & 7) * 8;
      const __m128i luma =
          _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&mb[2 + top_or_bottom][line])),
                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&mb[3 + top_or_bottom][line])));
      const __m128i y_lo = _mm_unpacklo_epi8(luma, zero), y_hi = _mm_unpackhi_epi8(luma, zero);
      // The sums can leave the byte range and packus settles them: luma 255 with u = 127 gives 255
      // + 225 = 480, stored as 255, and negative sums become 0.
      const __m128i b = _mm_packus_epi16(_mm_add_epi16(y_lo, b_lo), _mm_add_epi16(y_hi, b_hi));
      const __m128i g = _mm_packus_epi16(_mm_add_epi16(y_lo, g_lo), _mm_add_epi16(y_hi, g_hi));
      const __m128i r = _mm_packus_epi16(_mm_add_epi16(y_lo, r_lo), _mm_add_epi16(y_hi, r_hi));
      // Interleaving blue with green and red with zero, then joining the pairs as 16-bit units,
      // puts the bytes in memory as blue, green, red, zero.
      const __m128i bg_lo = _mm_unpacklo_epi8(b, g), bg_hi = _mm_unpackhi_epi8(b, g);
      const __m128i r0_lo = _mm_unpacklo_epi8(r, zero), r0_hi = _mm_unpackhi_epi8(r, zero);
      store(pixels + static_cast<std::ptrdiff_t>(row) * stride, _mm_unpacklo_epi16(bg_lo, r0_lo),
            _mm_unpackhi_epi16(bg_lo, r0_lo), _mm_unpacklo_epi16(bg_hi, r0_hi),
            _mm_unpackhi_epi16(bg_hi, r0_hi));
    }
  }
}

void yuv_to_bgrx_sse2(const MacroblockSamples& mb, std::uint8_t* pixels, std::size_t stride) {
  yuv_convert_sse2(mb, pixels, static_cast<std::ptrdiff_t>(stride),
                   [](std::uint8_t* row, __m128i a, __m128i b, __m128i c, __m128i d) {
                     // Four unaligned stores write the row's 64 bytes, so neither the buffer nor
                     // the stride has to be a multiple of 16.
                     auto* out = reinterpret_cast<__m128i*>(row);
                     _mm_storeu_si128(out + 0, a);
                     _mm_storeu_si128(out + 1, b);
                     _mm_storeu_si128(out + 2, c);
                     _mm_storeu_si128(out + 3, d);
                   });
}

void yuv_to_bgr_sse2(const MacroblockSamples& mb, std::uint8_t* pixels, std::ptrdiff_t stride) {
  yuv_convert_sse2(mb, pixels, stride, [](std::uint8_t* row, __m128i a, __m128i b, __m128i c, __m128i d) {
    sse2::store_sixteen_bgr(a, b, c, d, row);
  });
}

}  // namespace

// Replaces every function in the table, the single-block transform included, and so does not
// depend on what k held before.
bool install_sse2_mmx_kernels(MmxKernels& k) {
  k.idct = idct_aan_sse2;
  k.idct_macroblock = idct_macroblock_sse2;
  k.yuv_to_bgrx = yuv_to_bgrx_sse2;
  k.yuv_to_bgr = yuv_to_bgr_sse2;
  k.name = "sse2";
  return true;
}

}  // namespace psx::vidmora

#else

namespace psx::vidmora {
// Built without SSE2, this leaves k alone and returns false, so kernels installed earlier stay in
// place.
bool install_sse2_mmx_kernels(MmxKernels&) { return false; }
}  // namespace psx::vidmora

#endif
