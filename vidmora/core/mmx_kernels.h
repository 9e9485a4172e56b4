// Kernels of the "MMX" decoding path: the AAN inverse DCT on 16-bit lanes and the colour
// conversion through 16.16 tables. Each has a portable implementation of the same lane
// arithmetic (saturating adds, high-half multiplies) and SSE2, AVX2 and AVX-512 ones that must
// give the same bytes. One table of function pointers is built once the way of
// platform/cpu/kernel_table.h: portable first, then each level the processor has, unless
// PSXMEDIA_FORCE_PORTABLE is "1".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "formats/mdec_tables.h"
#include "platform/cpu/kernel_table.h"
#include "vidmora/core/idct_chen_wang.h"

namespace psx::vidmora {

using SampleBlock = std::array<std::uint8_t, 64>;
// Cr, Cb, Y top-left, Y top-right, Y bottom-left, Y bottom-right.
using MacroblockSamples = std::array<SampleBlock, 6>;
// The six blocks' coefficients, in the same order.
using MacroblockBlocks = std::array<Block, 6>;

// One macroblock of 32-bit pixels (blue, green, red, fourth byte), 16 rows of 64 bytes.
inline constexpr std::size_t kTileStride = 16 * 4;
using Tile = std::array<std::uint8_t, 16 * kTileStride>;

// Luminance through the gamma curve; every entry lies in 0..255.
using GammaTable = std::array<std::uint8_t, 256>;

// Prescale of the transform: the AAN scale factors a(u) a(v) in Q14 (mdec::kAanPrescale),
// rows 0-4 as they are, the right half of row 5 and all of row 6 doubled, row 7
// quadrupled (all still below 2^15).
inline constexpr std::array<std::int16_t, 64> kAanPrescaleMmx = [] {
  std::array<std::int16_t, 64> t = mdec::kAanPrescale;
  for (std::size_t i = 0; i < 64; ++i) {
    const std::size_t row = i / 8, column = i % 8;
    const int factor = row == 7 ? 4 : row == 6 || (row == 5 && column >= 4) ? 2 : 1;
    t[i] = static_cast<std::int16_t>(t[i] * factor);
  }
  return t;
}();

struct MmxKernels {
  // Raster coefficients (dequantised for this path) to 64 samples 0..255.
  void (*idct)(const Block& coefficients, SampleBlock& out);
  // The same for the six blocks of a macroblock.
  void (*idct_macroblock)(const MacroblockBlocks& blocks, MacroblockSamples& out);
  // Six sample blocks (the luma already through the gamma curve) to 16 rows of 16
  // pixels, `stride` bytes apart; every byte of those pixels is written (fourth bytes 0).
  void (*yuv_to_bgrx)(const MacroblockSamples& mb, std::uint8_t* out, std::size_t stride);
  // The same pixels as 24-bit ones (blue, green, red): 48 bytes a row, rows `stride`
  // bytes apart (negative for a bottom-up picture). Nothing else is written.
  void (*yuv_to_bgr)(const MacroblockSamples& mb, std::uint8_t* out, std::ptrdiff_t stride);
  const char* name;
};

void idct_aan_portable(const Block& coefficients, SampleBlock& out);
void idct_macroblock_portable(const MacroblockBlocks& blocks, MacroblockSamples& out);
void yuv_to_bgrx_tables_portable(const MacroblockSamples& mb, std::uint8_t* out, std::size_t stride);
void yuv_to_bgr_tables_portable(const MacroblockSamples& mb, std::uint8_t* out, std::ptrdiff_t stride);

// What the transform gives for a block whose only non-zero coefficient is the DC value
// `dc` (every sample alike), without running it.
std::uint8_t aan_flat_sample(std::int16_t dc);

MmxKernels portable_mmx_kernels();
// Puts the SSE2 kernels into `k`; false when this build has none.
bool install_sse2_mmx_kernels(MmxKernels& k);
// Puts the AVX2 kernels over the SSE2 ones; false when this build has none.
bool install_avx2_mmx_kernels(MmxKernels& k);
// Puts the AVX-512 kernels over the AVX2 ones; false when this build has none.
bool install_avx512_mmx_kernels(MmxKernels& k);
inline constexpr platform::KernelLevels<MmxKernels> kMmxKernelLevels{portable_mmx_kernels,
                                                                     install_sse2_mmx_kernels,
                                                                     install_avx2_mmx_kernels,
                                                                     install_avx512_mmx_kernels};

// The table a processor with `cpu` runs.
MmxKernels select_mmx_kernels(const platform::CpuFeatures& cpu);
// The process-wide table, built once for this processor and the environment.
const MmxKernels& mmx_kernels();

}  // namespace psx::vidmora
