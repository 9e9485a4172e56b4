// The hot kernels of the accelerated picture path (fast inverse DCT, table colour
// conversion, and both for a whole macroblock), each in a portable form and, on x86-64,
// SSE2 and AVX2 forms with the same output bit for bit. One table of function pointers
// holds the set in use, built once the way of platform/cpu/kernel_table.h (portable, then
// the SSE2 and AVX2 kernels the processor allows; PSXMEDIA_FORCE_PORTABLE=1 keeps the
// portable ones, for comparison and bug hunting).
//
// Whether the accelerated path is taken at all is the caller's choice (the "mmx" flag of
// the picture pipeline), because it changes the picture: its IDCT rounds differently and
// it applies the brightness offset. The kernel table only decides how fast it runs.
#pragma once

#include <array>
#include <cstdint>

#include "formats/mdec_decoder.h"
#include "platform/cpu/kernel_table.h"

namespace psx::reelix {

using platform::CpuFeatures;
using platform::detect_cpu_features;

// Tables of the accelerated colour conversion: 256 entries of four 16-bit lanes (blue,
// green, red, 0), built once with truncation toward zero (v = i - 128):
//   luma: 32 i in blue, green, red;
//   Cb:   56.6976 v, -11.0112 v, 0;
//   Cr:   -0.0384 v, -22.8448 v, 44.864 v.
// A pixel is (luma[Y] + Cb[Cb] + Cr[Cr]) >> 5 per lane, clamped to 0..255. Lane sums stay
// within +-15400, so 16-bit adds never wrap.
struct ColourTables {
  using Entry = std::array<std::int16_t, 4>;
  alignas(16) std::array<Entry, 256> luma;
  alignas(16) std::array<Entry, 256> cb;
  alignas(16) std::array<Entry, 256> cr;
};

const ColourTables& colour_tables();  // built once

// One pixel by the tables (blue, green, red, 0).
std::array<std::uint8_t, 4> bgrx_from_tables(const ColourTables& t, int y, int cb, int cr);

// F (raster order, 4 fraction bits) to samples: AAN transform, >> 4, + level, clamp.
using IdctAanFn = void (*)(const mdec::RasterBlock& f, std::int16_t level, mdec::SampleBlock& out);

// The six blocks F of a macroblock (Cr, Cb, Y0..Y3) as idct_aan takes them.
struct alignas(32) MacroblockCoefficients {
  std::array<mdec::RasterBlock, mdec::kBlocksPerMacroblock> blocks;
};
// A macroblock through idct_aan (level 128 for chroma, `luma_level` for luma) and
// bgrx_from_tables, with the same bytes as those two steps.
using MacroblockBgrxFn = void (*)(const MacroblockCoefficients& f, std::int16_t luma_level,
                                  const mdec::BitmapView& bitmap, int mb_x, int mb_y);
// A decoded macroblock (Cr, Cb, Y0..Y3) into the bottom-up bitmap by colour_tables(); writes
// all four bytes of every pixel (the fourth as 0). The AVX2 form computes the table entries
// instead of loading them (equal for all 256 inputs, tested for every pixel value).
using TableConvertFn = void (*)(const mdec::MacroblockSamples& mb, const mdec::BitmapView& bitmap, int mb_x,
                                int mb_y);

struct PipelineKernels {
  const char* name;  // "portable", "sse2", "avx2"
  IdctAanFn idct_aan;
  TableConvertFn bgrx_from_tables;
  MacroblockBgrxFn bgrx_macroblock;
};

void idct_aan_portable(const mdec::RasterBlock& f, std::int16_t level, mdec::SampleBlock& out);
void bgrx_from_tables_portable(const mdec::MacroblockSamples& mb, const mdec::BitmapView& bitmap, int mb_x,
                               int mb_y);
void bgrx_macroblock_portable(const MacroblockCoefficients& f, std::int16_t luma_level,
                              const mdec::BitmapView& bitmap, int mb_x, int mb_y);

PipelineKernels portable_pipeline_kernels();
// Put the SSE2 (AVX2) kernels into `k`; false when this build has none.
bool install_sse2_pipeline_kernels(PipelineKernels& k);
bool install_avx2_pipeline_kernels(PipelineKernels& k);
inline constexpr platform::KernelLevels<PipelineKernels> kPipelineKernelLevels{portable_pipeline_kernels,
                                                                               install_sse2_pipeline_kernels,
                                                                               install_avx2_pipeline_kernels};

// The table a processor with `cpu` runs.
PipelineKernels select_pipeline_kernels(const CpuFeatures& cpu);
// The process-wide table, built once for this processor and the environment.
const PipelineKernels& pipeline_kernels();

}  // namespace psx::reelix
