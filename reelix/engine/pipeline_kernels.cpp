/*
 * Supplies the scalar reference forms of the accelerated path's kernels, thin wrappers that hand
 * raw pointers to the AVX2 code, and the function table that picks between them. A macroblock goes
 * from coefficients through the inverse DCT into six sample blocks, then through the shared colour
 * tables into the bottom-up bitmap. Tables and kernel set are built on first use and stay constant
 * afterwards.
 */
#include "reelix/engine/pipeline_kernels.h"

#include <algorithm>
#include <cmath>

#include "platform/cpu/lanes16.h"
#include "reelix/engine/aan_idct.h"
#include "reelix/engine/pipeline_kernels_avx2.h"

namespace psx::reelix {
namespace {

using platform::lanes16::Lanes8;
using platform::lanes16::PortableOps;
using platform::lanes16::sat16;

static_assert(aan::kSqrt2Q14 == mdec::kAanSqrt2Q14 && aan::k2C6Q15 == mdec::kAan2C6Q15 &&
              aan::k2C2MinusC6Q14 == mdec::kAan2C2MinusC6Q14 && aan::k2C2PlusC6Q13 == mdec::kAan2C2PlusC6Q13);

// Rounds toward zero, so entries for v and -v differ only in sign (-11.0112 gives -11, not -12);
// the AVX2 form relies on that symmetry.
std::int16_t truncated(double v) { return static_cast<std::int16_t>(std::trunc(v)); }

ColourTables build_colour_tables() {
  ColourTables t{};
  for (int i = 0; i < 256; ++i) {
    const double v = i - 128;
    const auto l = static_cast<std::int16_t>(32 * i);
    t.luma[i] = {l, l, l, 0};
    t.cb[i] = {truncated(56.6976 * v), truncated(-11.0112 * v), 0, 0};
    t.cr[i] = {truncated(-0.0384 * v), truncated(-22.8448 * v), truncated(44.864 * v), 0};
  }
  return t;
}

std::uint8_t lane_to_byte(int v) { return static_cast<std::uint8_t>(std::clamp(v >> 5, 0, 255)); }

}  // namespace

const ColourTables& colour_tables() {
  static const ColourTables tables = build_colour_tables();
  return tables;
}

// Example: y 128, cb 255, cr 128 gives blue (4096 + 7200) >> 5 = 353, clamped to 255, green (4096
// - 1398) >> 5 = 84 and red 128. The fourth byte keeps its initial 0.
std::array<std::uint8_t, 4> bgrx_from_tables(const ColourTables& t, int y, int cb, int cr) {
  std::array<std::uint8_t, 4> out{};
  for (int lane = 0; lane < 3; ++lane) {
    // 16-bit lane additions, as the SIMD form does them.
    const auto c = static_cast<std::int16_t>(t.cb[cb][lane] + t.cr[cr][lane]);
    out[lane] = lane_to_byte(static_cast<std::int16_t>(t.luma[y][lane] + c));
  }
  return out;
}

void bgrx_from_tables_avx2(const mdec::MacroblockSamples& mb, const mdec::BitmapView& bitmap, int mb_x,
                           int mb_y) {
  avx2::bgrx_from_samples(mb[0].data(), bitmap.pixels, bitmap.width16, bitmap.height16, mb_x, mb_y);
}

// The AVX2 code steps through all six blocks from this one pointer with aligned loads, hence the
// alignas(32) on MacroblockCoefficients.
void bgrx_macroblock_avx2(const MacroblockCoefficients& f, std::int16_t luma_level,
                          const mdec::BitmapView& bitmap, int mb_x, int mb_y) {
  avx2::bgrx_macroblock(f.blocks[0].data(), mdec::kAanPrescale.data(), luma_level, bitmap.pixels,
                        bitmap.width16, bitmap.height16, mb_x, mb_y);
}

void idct_aan_portable(const mdec::RasterBlock& f, std::int16_t level, mdec::SampleBlock& out) {
  Lanes8 x[8];
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c)
      x[r].v[c] = static_cast<std::int16_t>((f[r * 8 + c] * mdec::kAanPrescale[r * 8 + c]) >> 16);
  aan::transform<PortableOps>(x);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) {
      // A plain shift is enough to round, because the transform has already added the bias between
      // its two passes.
      const std::int16_t v = sat16((x[r].v[c] >> aan::kFinalShift) + level);
      out[r * 8 + c] = static_cast<std::uint8_t>(std::clamp<int>(v, 0, 255));
    }
}

void bgrx_from_tables_portable(const mdec::MacroblockSamples& mb, const mdec::BitmapView& bitmap, int mb_x,
                               int mb_y) {
  const ColourTables& t = colour_tables();
  const auto stride = static_cast<std::size_t>(bitmap.width16) * 4;
  for (int line = 0; line < 16; ++line) {
    const auto row = static_cast<std::size_t>(bitmap.height16 - 1 - (mb_y * 16 + line));
    std::uint8_t* p = bitmap.pixels + row * stride + static_cast<std::size_t>(mb_x) * 64;
    for (int column = 0; column < 16; ++column, p += 4) {
      const int chroma = (line >> 1) * 8 + (column >> 1);
      const int y = mb[2 + (line >> 3) * 2 + (column >> 3)][(line & 7) * 8 + (column & 7)];
      const auto px = bgrx_from_tables(t, y, mb[1][chroma], mb[0][chroma]);
      std::memcpy(p, px.data(), 4);
    }
  }
}

void bgrx_macroblock_portable(const MacroblockCoefficients& f, std::int16_t luma_level,
                              const mdec::BitmapView& bitmap, int mb_x, int mb_y) {
  mdec::MacroblockSamples mb;
  // Blocks 0 and 1 are Cr and Cb; their fixed level keeps brightness from shifting the hue.
  for (std::size_t b = 0; b < mb.size(); ++b)
    idct_aan_portable(f.blocks[b], b < 2 ? std::int16_t{128} : luma_level, mb[b]);
  bgrx_from_tables_portable(mb, bitmap, mb_x, mb_y);
}

PipelineKernels portable_pipeline_kernels() {
  return {"portable", idct_aan_portable, bgrx_from_tables_portable, bgrx_macroblock_portable};
}

// Leaves idct_aan as the earlier levels set it; on false, `k` is untouched.
bool install_avx2_pipeline_kernels(PipelineKernels& k) {
  if (!avx2::built()) return false;
  k.name = "avx2";
  k.bgrx_from_tables = bgrx_from_tables_avx2;
  k.bgrx_macroblock = bgrx_macroblock_avx2;
  return true;
}

PipelineKernels select_pipeline_kernels(const CpuFeatures& cpu) { return kPipelineKernelLevels.build(cpu); }

const PipelineKernels& pipeline_kernels() {
  static const PipelineKernels kernels = select_pipeline_kernels(platform::kernel_features());
  return kernels;
}

}  // namespace psx::reelix
