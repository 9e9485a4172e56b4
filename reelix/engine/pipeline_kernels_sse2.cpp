// SSE2 forms of the accelerated picture kernels; each must equal its portable form in
// pipeline_kernels.cpp bit for bit (checked by the kernel test).
#include "reelix/engine/pipeline_kernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include "platform/cpu/lanes16_sse2.h"
#include "reelix/engine/aan_idct.h"

namespace psx::reelix {
namespace {

using platform::lanes16::Sse2Ops;

// The block is prescaled, transformed and then shifted down, offset by `level` and clamped to
// bytes.
void idct_aan_sse2(const mdec::RasterBlock& f, std::int16_t level, mdec::SampleBlock& out) {
  __m128i x[8];
  for (int r = 0; r < 8; ++r) {
    const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f.data() + r * 8));
    const __m128i scale =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(mdec::kAanPrescale.data() + r * 8));
    // Only the high 16 bits of each signed product are kept, so the scale acts as a fraction of
    // 65536: 1000 times 16384 gives 250.
    x[r] = _mm_mulhi_epi16(row, scale);
  }
  aan::transform<Sse2Ops>(x);
  const __m128i offset = _mm_set1_epi16(level);
  for (int r = 0; r < 8; r += 2) {
    const __m128i lo = _mm_adds_epi16(_mm_srai_epi16(x[r], aan::kFinalShift), offset);
    const __m128i hi = _mm_adds_epi16(_mm_srai_epi16(x[r + 1], aan::kFinalShift), offset);
    // The unsigned pack clamps to 0..255 and joins two rows of eight: a sample of -200 plus level
    // 128 is -72 and becomes 0, while 300 plus 128 becomes 255.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.data() + r * 8), _mm_packus_epi16(lo, hi));
  }
}

__m128i table_entry(const ColourTables::Entry& e) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(e.data()));
}

// Works on 2x2 pixels at a time, because each such square shares one chroma sample.
void bgrx_from_tables_sse2(const mdec::MacroblockSamples& mb, const mdec::BitmapView& bitmap, int mb_x,
                           int mb_y) {
  const ColourTables& t = colour_tables();
  const auto stride = static_cast<std::size_t>(bitmap.width16) * 4;
  for (int line = 0; line < 16; line += 2) {
    std::uint8_t* rows[2];
    for (int dy = 0; dy < 2; ++dy) {
      const auto row = static_cast<std::size_t>(bitmap.height16 - 1 - (mb_y * 16 + line + dy));
      rows[dy] = bitmap.pixels + row * stride + static_cast<std::size_t>(mb_x) * 64;
    }
    for (int column = 0; column < 16; column += 2) {
      const int chroma = (line >> 1) * 8 + (column >> 1);
      const __m128i c = _mm_add_epi16(table_entry(t.cb[mb[1][chroma]]), table_entry(t.cr[mb[0][chroma]]));
      const __m128i both = _mm_unpacklo_epi64(c, c);
      const mdec::SampleBlock& luma = mb[2 + (line >> 3) * 2 + (column >> 3)];
      for (int dy = 0; dy < 2; ++dy) {
        const int at = ((line + dy) & 7) * 8 + (column & 7);
        const __m128i y =
            _mm_unpacklo_epi64(table_entry(t.luma[luma[at]]), table_entry(t.luma[luma[at + 1]]));
        // The shift comes after luma and chroma are summed, so their fraction bits still count.
        const __m128i v = _mm_srai_epi16(_mm_add_epi16(y, both), 5);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[dy] + column * 4), _mm_packus_epi16(v, v));
      }
    }
  }
}

void bgrx_macroblock_sse2(const MacroblockCoefficients& f, std::int16_t luma_level,
                          const mdec::BitmapView& bitmap, int mb_x, int mb_y) {
  mdec::MacroblockSamples mb;
  for (std::size_t b = 0; b < mb.size(); ++b)
    idct_aan_sse2(f.blocks[b], b < 2 ? std::int16_t{128} : luma_level, mb[b]);
  bgrx_from_tables_sse2(mb, bitmap, mb_x, mb_y);
}

}  // namespace

bool install_sse2_pipeline_kernels(PipelineKernels& k) {
  k.name = "sse2";
  k.idct_aan = idct_aan_sse2;
  k.bgrx_from_tables = bgrx_from_tables_sse2;
  k.bgrx_macroblock = bgrx_macroblock_sse2;
  return true;
}

}  // namespace psx::reelix

#else

namespace psx::reelix {
// The table stays untouched here, and false tells the caller so.
bool install_sse2_pipeline_kernels(PipelineKernels&) { return false; }
}  // namespace psx::reelix

#endif
