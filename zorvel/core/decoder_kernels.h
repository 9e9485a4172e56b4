// The hot kernels of Zorvel's fast ("MMX") decoder, on 16-bit lanes: the AAN inverse DCT
// and the colour conversion of a macroblock. Each has a portable form that spells out the
// lane arithmetic (saturating adds, high-half multiplies, arithmetic shifts) and, on
// x86-64, an SSE2 form giving the same bits. One table of function pointers holds the set
// in use, filled with the portable kernels and overwritten once, at first use, by the SSE2
// ones when the processor has them; PSXMEDIA_FORCE_PORTABLE=1 keeps the portable ones.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "formats/mdec_tables.h"
#include "platform/cpu/cpu_features.h"
#include "zorvel/core/picture.h"

namespace psx::zorvel {

using platform::CpuFeatures;
using platform::detect_cpu_features;
using platform::portable_kernels_forced;

using Block16 = std::array<std::int16_t, 64>;  // raster order, row after row

// The six blocks of a macroblock in bitstream order: Cr, Cb, Y0 (top left), Y1, Y2, Y3.
struct Macroblock16 {
  alignas(16) std::array<Block16, 6> blocks;
};

// Prescale of coefficient (u, v): a(u) a(v) / 2 in 1.15 fixed point, a(0) = 1,
// a(k) = sqrt(2) cos(k pi / 16); applied as (x * K) >> 16, i.e. x a(u) a(v) / 4.
using mdec::kAanPrescale;

// Dequantised coefficients (16-bit, 64 x the integer decoder's scale) in, transform
// output out, in place. Lane arithmetic, 16 bits throughout:
//   prescale by kAanPrescale; AAN butterflies down the columns; >> 1 for headroom;
//   the same butterflies along the rows; >> 4.
// Butterfly constants in 1.15: 23170 (1/sqrt 2), 17734 (0.5412), 25080 (0.7654),
// 21407 (0.6533); x * c is (x * c >> 16) doubled with saturation, so sqrt(2) x is twice
// that of 23170, 1.0824 x twice that of 17734, 2.6131 x four times that of 21407, and
// 1.8478 x = 0.7654 x + 1.0824 x. Overall the output is the orthonormal 2-D inverse DCT
// of the input divided by 16, which is where the integer decoder lands.
using IdctAanFn = void (*)(Block16& block);
// Transform outputs to pixels: Y = luma + 128, chroma as it is, each chroma sample over a
// 2 x 2 square; R = Y + ((91881 Cr) >> 16), G = Y - ((22550 Cb + 46786 Cr) >> 16),
// B = Y + ((116117 Cb - 79 Cr) >> 16) in 32-bit arithmetic (products wrap), clamped to 0..255.
using YuvToRgbFn = void (*)(const Macroblock16& mb, MacroblockRgb& out);

struct DecoderKernels {
  const char* name;  // "portable", "sse2"
  IdctAanFn idct_aan;
  YuvToRgbFn yuv_to_rgb;
};

void idct_aan_portable(Block16& block);
void yuv_to_rgb_portable(const Macroblock16& mb, MacroblockRgb& out);


DecoderKernels portable_decoder_kernels();
// The SSE2 set when this build has it (x86-64), whatever the processor says.
std::optional<DecoderKernels> sse2_decoder_kernels();
DecoderKernels select_decoder_kernels(const CpuFeatures& cpu, bool force_portable);

// The process-wide table, chosen once from the processor and the environment.
const DecoderKernels& decoder_kernels();

}  // namespace psx::zorvel
