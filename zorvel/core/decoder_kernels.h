// The hot kernels of Zorvel's fast ("MMX") decoder, on 16-bit lanes: the AAN inverse DCT,
// the colour conversion of a macroblock, and both fused from coefficients to pixel lines.
// Each has a portable form that spells out the lane arithmetic (saturating adds, high-half
// multiplies, arithmetic shifts) and, on x86-64, SSE2 forms giving the same bits, with an
// AVX2 form of the fused kernel. One table of function pointers holds the set in use,
// built once the way of platform/cpu/kernel_table.h (portable, then the levels the
// processor allows; PSXMEDIA_FORCE_PORTABLE=1 keeps the portable ones).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "formats/mdec_tables.h"
#include "platform/cpu/kernel_table.h"
#include "platform/cpu/lanes16.h"
#include "zorvel/core/decoder_kernels_fwd.h"
#include "zorvel/core/picture.h"

namespace psx::zorvel {

using platform::CpuFeatures;
using platform::detect_cpu_features;

using Block16 = std::array<std::int16_t, 64>;  // raster order, row after row

// The six blocks of a macroblock in bitstream order: Cr, Cb, Y0 (top left), Y1, Y2, Y3.
struct Macroblock16 {
  alignas(32) std::array<Block16, 6> blocks;
};

// Prescale of coefficient (u, v): a(u) a(v) / 2 in 1.15 fixed point, a(0) = 1,
// a(k) = sqrt(2) cos(k pi / 16); applied as (x * K) >> 16, i.e. x a(u) a(v) / 4.
using mdec::kAanPrescale;

// Dequantised coefficients (16-bit, 64 x the integer decoder's scale) in, transform
// output out, in place. Lane arithmetic, 16 bits throughout:
//   prescale by kAanPrescale; AAN butterflies down the columns; >> 1 for headroom;
//   the same butterflies along the rows; >> 4.
// Butterfly constants: the shared Qn multipliers of formats/mdec_tables.h, each product's
// high half doubled with saturation 16 - n times (x 4 for kAanSqrt2Q14 and
// kAan2C2MinusC6Q14, x 2 for kAan2C6Q15, x 8 for kAan2C2PlusC6Q13), and
// 1.8478 x = 0.7654 x + 1.0824 x. Overall the output is the orthonormal 2-D inverse DCT
// of the input divided by 16, which is where the integer decoder lands.
using IdctAanFn = void (*)(Block16& block);
// Transform outputs to pixels: Y = luma + 128, chroma as it is, each chroma sample over a
// 2 x 2 square; R = Y + ((91881 Cr) >> 16), G = Y - ((22550 Cb + 46786 Cr) >> 16),
// B = Y + ((116117 Cb - 79 Cr) >> 16) in 32-bit arithmetic (products wrap), clamped to 0..255.
using YuvToRgbFn = void (*)(const Macroblock16& mb, MacroblockRgb& out);

struct DecoderKernels {
  const char* name;  // "portable", "sse2", "avx2"
  IdctAanFn idct_aan;
  YuvToRgbFn yuv_to_rgb;
  MacroblockToBgrFn macroblock_to_bgr;
};

void idct_aan_portable(Block16& block);
void yuv_to_rgb_portable(const Macroblock16& mb, MacroblockRgb& out);
// Every block through idct_aan_portable, whatever `shapes` says.
void macroblock_to_bgr_portable(Macroblock16& blocks, unsigned shapes, std::uint8_t* top,
                                std::ptrdiff_t stride);

// What idct_aan makes of a block holding only `dc`: the same value everywhere, since the
// butterflies pass a lone first coefficient through unchanged (zeros stay zero).
inline std::int16_t dc_only_sample(std::int16_t dc) {
  return platform::lanes16::sar(platform::lanes16::mulhi(dc, kAanPrescale[0]), 5);
}

// The fused kernel made of a level's two block kernels and pack_bgr; with Shortcut the
// blocks holding only a DC skip the transform.
template <IdctAanFn Idct, YuvToRgbFn ToRgb, bool Shortcut>
void macroblock_to_bgr_from_steps(Macroblock16& mb, unsigned shapes, std::uint8_t* top,
                                  std::ptrdiff_t stride) {
  for (std::size_t b = 0; b < mb.blocks.size(); ++b) {
    if (Shortcut && (shapes >> (kShapeBits * b) & 3u) == kDcOnly) {
      mb.blocks[b].fill(dc_only_sample(mb.blocks[b][0]));
    } else {
      Idct(mb.blocks[b]);
    }
  }
  MacroblockRgb rgb;
  ToRgb(mb, rgb);
  MacroblockBgr bgr;
  pack_bgr(rgb, bgr);
  for (int line = 0; line < 16; ++line)
    std::memcpy(top + line * stride, bgr.lines[line], sizeof bgr.lines[line]);
  for (Block16& b : mb.blocks) b.fill(0);
}

DecoderKernels portable_decoder_kernels();
// Puts the SSE2 kernels into `k`; false when this build has none.
bool install_sse2_decoder_kernels(DecoderKernels& k);
// Puts the AVX2 macroblock kernel over the SSE2 ones; false when this build has none.
bool install_avx2_decoder_kernels(DecoderKernels& k);
inline constexpr platform::KernelLevels<DecoderKernels> kDecoderKernelLevels{portable_decoder_kernels,
                                                                             install_sse2_decoder_kernels,
                                                                             install_avx2_decoder_kernels};

// The table a processor with `cpu` runs.
DecoderKernels select_decoder_kernels(const CpuFeatures& cpu);
// The process-wide table, built once for this processor and the environment.
const DecoderKernels& decoder_kernels();

}  // namespace psx::zorvel
