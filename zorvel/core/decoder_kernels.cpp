/*
 * Runs the decoder's transform and colour steps one value at a time, and picks the table of
 * kernels for the processor. The portable macroblock kernel chains the two portable steps, and
 * decoder_kernels() keeps the chosen table for the life of the process.
 */
#include "zorvel/core/decoder_kernels.h"

#include "platform/cpu/lanes16.h"
#include "zorvel/core/aan_butterflies.h"
#include "zorvel/core/yuv_rgb.h"

namespace psx::zorvel {

namespace {

namespace lanes = platform::lanes16;

// One pass over the block: `step` apart within a line, `next` from one line to the next.
void aan_pass(Block16& b, int step, int next, int shift) {
  for (int line = 0; line < 8; ++line) {
    std::int16_t x[8], y[8];
    for (int k = 0; k < 8; ++k) x[k] = b[static_cast<std::size_t>(line * next + k * step)];
    aan::butterflies<lanes::ScalarOps>(x, y);
    for (int k = 0; k < 8; ++k) b[static_cast<std::size_t>(line * next + k * step)] = lanes::sar(y[k], shift);
  }
}

}  // namespace

void idct_aan_portable(Block16& block) {
  for (std::size_t i = 0; i < 64; ++i) block[i] = lanes::mulhi(block[i], kAanPrescale[i]);
  aan_pass(block, 8, 1, 1);  // columns: coefficients run down a column
  aan_pass(block, 1, 8, 4);  // rows
}

void yuv_to_rgb_portable(const Macroblock16& mb, MacroblockRgb& out) {
  colour::macroblock_to_rgb(mb.blocks, out);
}

void macroblock_to_bgr_portable(Macroblock16& blocks, unsigned shapes, std::uint8_t* top,
                                std::ptrdiff_t stride) {
  // With Shortcut false, DC-only blocks take the full transform too.
  macroblock_to_bgr_from_steps<idct_aan_portable, yuv_to_rgb_portable, false>(blocks, shapes, top, stride);
}

DecoderKernels portable_decoder_kernels() {
  return {"portable", idct_aan_portable, yuv_to_rgb_portable, macroblock_to_bgr_portable};
}

bool install_avx2_decoder_kernels(DecoderKernels& k) {
  const MacroblockToBgrFn fused = avx2_macroblock_to_bgr();
  // Returning before any assignment leaves the caller's table as it was.
  if (fused == nullptr) return false;
  k.name = "avx2";
  k.macroblock_to_bgr = fused;
  return true;
}

DecoderKernels select_decoder_kernels(const CpuFeatures& cpu) { return kDecoderKernelLevels.build(cpu); }

const DecoderKernels& decoder_kernels() {
  // Initialisation of a local static runs once, even when several threads arrive together.
  static const DecoderKernels kernels = select_decoder_kernels(platform::kernel_features());
  return kernels;
}

}  // namespace psx::zorvel
