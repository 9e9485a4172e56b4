// SSE2 forms of the fast decoder's kernels; same lane arithmetic as the portable ones.
#include "zorvel/core/decoder_kernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include "platform/cpu/lanes16_sse2.h"
#include "zorvel/core/aan_butterflies.h"
#endif

namespace psx::zorvel {

#if defined(__SSE2__)
namespace {

using platform::lanes16::Sse2Ops;
using platform::lanes16::transpose;

// Registers hold rows, so one call transforms all eight columns at once.
void pass(__m128i (&r)[8], int shift) {
  __m128i y[8];
  aan::butterflies<Sse2Ops>(r, y);
  const __m128i count = _mm_cvtsi32_si128(shift);
  for (int k = 0; k < 8; ++k) r[k] = _mm_sra_epi16(y[k], count);
}

void idct_aan_sse2(Block16& block) {
  __m128i r[8];
  for (int i = 0; i < 8; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block.data() + 8 * i));
    const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kAanPrescale.data() + 8 * i));
    // Keeps the upper half of each signed 32-bit product: v = 640 and k = 16384 give 160.
    r[i] = _mm_mulhi_epi16(v, k);
  }
  // With rows in registers the first pass works down the columns. The transpose lets the same code
  // do the rows, and the second one restores raster order for the store.
  pass(r, 1);
  transpose(r);
  pass(r, 4);
  transpose(r);
  for (int i = 0; i < 8; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(block.data() + 8 * i), r[i]);
}

// Each word is doubled into both halves of a 32-bit lane, and the arithmetic shift keeps the upper
// copy with its sign: 0xFFFE becomes 0xFFFEFFFE, then -2.
__m128i sign_extend_lo(__m128i v) { return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16); }
__m128i sign_extend_hi(__m128i v) { return _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16); }
// A (Cb, Cr) pair of pmaddwd constants.
__m128i pair(std::int16_t cb, std::int16_t cr) {
  // Cb must be the low word, as in the interleaved samples. Without the 16-bit casts a negative cb
  // such as -14955 would fill the Cr half with ones.
  return _mm_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(cr)) << 16 |
                                         static_cast<std::uint16_t>(cb)));
}

struct Planes {
  __m128i r, g, b;  // eight 16-bit results, saturated
};

// Four pixels' 32-bit sums: the multipliers above 16 bits are split into a shift and a
// pmaddwd part (91881 = 65536 + 26345, 46786 = 32768 + 14018, 116117 = 131072 - 14955);
// the 32-bit wrap-around is the same as the portable code's.
void convert4(__m128i y32, __m128i cbcr, __m128i cb32, __m128i cr32, __m128i& r, __m128i& g, __m128i& b) {
  // For Cr = 100 this is 2634500 + 6553600 = 9188100, or 91881 x 100, and the shift by 16 gives
  // 140.
  const __m128i rt = _mm_add_epi32(_mm_madd_epi16(cbcr, pair(0, 26345)), _mm_slli_epi32(cr32, 16));
  const __m128i gt = _mm_add_epi32(_mm_madd_epi16(cbcr, pair(22550, 14018)), _mm_slli_epi32(cr32, 15));
  const __m128i bt = _mm_add_epi32(_mm_madd_epi16(cbcr, pair(-14955, -79)), _mm_slli_epi32(cb32, 17));
  r = _mm_add_epi32(y32, _mm_srai_epi32(rt, 16));
  // Green is shifted first and subtracted after. Negating the multipliers instead would round the
  // other way: a sum of 1 takes away 0 here, but -1 >> 16 is -1.
  g = _mm_sub_epi32(y32, _mm_srai_epi32(gt, 16));
  b = _mm_add_epi32(y32, _mm_srai_epi32(bt, 16));
}

// Eight pixels of one line from eight luma values and their (duplicated) chroma.
Planes convert8(__m128i luma, __m128i cb, __m128i cr) {
  // Moves zero-centred luma to 0..255; added after widening, so that a large sample can't wrap.
  const __m128i bias = _mm_set1_epi32(128);
  __m128i r0, g0, b0, r1, g1, b1;
  convert4(_mm_add_epi32(sign_extend_lo(luma), bias), _mm_unpacklo_epi16(cb, cr), sign_extend_lo(cb),
           sign_extend_lo(cr), r0, g0, b0);
  convert4(_mm_add_epi32(sign_extend_hi(luma), bias), _mm_unpackhi_epi16(cb, cr), sign_extend_hi(cb),
           sign_extend_hi(cr), r1, g1, b1);
  // Only narrows to signed 16 bits; the caller's unsigned pack does the clamp to 0..255, so -20
  // ends as 0 and 300 as 255.
  return {_mm_packs_epi32(r0, r1), _mm_packs_epi32(g0, g1), _mm_packs_epi32(b0, b1)};
}

void yuv_to_rgb_sse2(const Macroblock16& mb, MacroblockRgb& out) {
  for (int line = 0; line < 16; ++line) {
    const auto left_block = static_cast<std::size_t>(2 + (line >> 3) * 2);
    const std::int16_t* luma_left = mb.blocks[left_block].data() + (line & 7) * 8;
    const std::int16_t* luma_right = mb.blocks[left_block + 1].data() + (line & 7) * 8;
    const int chroma_row = (line >> 1) * 8;
    // These loads and the stores below are the aligned forms, so the blocks and the output planes
    // must lie on 16-byte boundaries.
    const __m128i cr = _mm_load_si128(reinterpret_cast<const __m128i*>(mb.blocks[0].data() + chroma_row));
    const __m128i cb = _mm_load_si128(reinterpret_cast<const __m128i*>(mb.blocks[1].data() + chroma_row));
    const __m128i yl = _mm_load_si128(reinterpret_cast<const __m128i*>(luma_left));
    const __m128i yr = _mm_load_si128(reinterpret_cast<const __m128i*>(luma_right));
    // Doubles each chroma sample across two pixels: the first four samples serve the left half,
    // the last four the right.
    const Planes left = convert8(yl, _mm_unpacklo_epi16(cb, cb), _mm_unpacklo_epi16(cr, cr));
    const Planes right = convert8(yr, _mm_unpackhi_epi16(cb, cb), _mm_unpackhi_epi16(cr, cr));
    _mm_store_si128(reinterpret_cast<__m128i*>(out.r + line * 16), _mm_packus_epi16(left.r, right.r));
    _mm_store_si128(reinterpret_cast<__m128i*>(out.g + line * 16), _mm_packus_epi16(left.g, right.g));
    _mm_store_si128(reinterpret_cast<__m128i*>(out.b + line * 16), _mm_packus_epi16(left.b, right.b));
  }
}

}  // namespace

bool install_sse2_decoder_kernels(DecoderKernels& k) {
  k.name = "sse2";
  k.idct_aan = idct_aan_sse2;
  k.yuv_to_rgb = yuv_to_rgb_sse2;
  k.macroblock_to_bgr = macroblock_to_bgr_from_steps<idct_aan_sse2, yuv_to_rgb_sse2, true>;
  return true;
}

#else

// Leaves the table untouched; false tells the caller that nothing was installed.
bool install_sse2_decoder_kernels(DecoderKernels&) { return false; }

#endif

}  // namespace psx::zorvel
