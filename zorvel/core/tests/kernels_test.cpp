// The fast decoder's kernels against their portable lane reference, checkasm style: every
// kernel set the build and processor offer, seeded random input plus edge cases, guard
// bytes around every buffer. The arithmetic is fixed, so the results must match exactly.
#include "zorvel/core/decoder_kernels.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/cpu/tests/kernel_check.h"

namespace psx::zorvel {
namespace {

using platform::kernel_check::KernelCheck;

std::vector<Block16> idct_inputs() {
  std::vector<Block16> in;
  std::mt19937 rng(20240611);
  Block16 b{};
  in.push_back(b);  // all zero
  b[0] = 512;
  in.push_back(b);  // DC only
  b[0] = -16384;
  in.push_back(b);
  b.fill(32767);
  in.push_back(b);  // saturation everywhere
  b.fill(-32768);
  in.push_back(b);
  for (std::size_t i = 0; i < 64; ++i) b[i] = static_cast<std::int16_t>(i % 2 ? 32767 : -32768);
  in.push_back(b);
  for (int n = 0; n < 2000; ++n) {
    // Half full-range noise, half the sparse small values of real blocks.
    b.fill(0);
    const bool full = n % 2 == 0;
    for (std::size_t i = 0; i < 64; ++i) {
      if (full) {
        b[i] = static_cast<std::int16_t>(static_cast<int>(rng() % 65536) - 32768);
      } else if (rng() % 4 == 0) {
        b[i] = static_cast<std::int16_t>(static_cast<int>(rng() % 2048) - 1024);
      }
    }
    in.push_back(b);
  }
  for (const auto& edge : platform::kernel_check::edge_blocks()) in.push_back(edge);
  return in;
}

TEST(ZorvelKernels, TableFollowsTheProcessorAndTheOverride) {
  EXPECT_STREQ(select_decoder_kernels(platform::kernel_features({true, true}, true)).name, "portable");
  EXPECT_STREQ(select_decoder_kernels({true, false}).name, "portable");
  if (DecoderKernels k = portable_decoder_kernels(); install_sse2_decoder_kernels(k)) {
    EXPECT_STREQ(select_decoder_kernels({true, true}).name, "sse2");
  }
}

TEST(ZorvelKernels, IdctMatchesThePortableLanesBitForBit) {
  const KernelCheck check(kDecoderKernelLevels);
  const auto idct = [](const DecoderKernels& k, const Block16& in, Block16& out) {
    out = in;
    k.idct_aan(out);
  };
  const std::vector<Block16> inputs = idct_inputs();
  for (std::size_t n = 0; n < inputs.size(); ++n)
    ASSERT_TRUE(check.same_bits<Block16>(inputs[n], idct)) << "input " << n;
}

TEST(ZorvelKernels, ColourConversionMatchesThePortableLanesBitForBit) {
  std::mt19937 rng(99);
  std::vector<Macroblock16> inputs(3);
  for (auto& b : inputs[0].blocks) b.fill(0);  // grey
  for (auto& b : inputs[1].blocks) b.fill(32767);
  for (auto& b : inputs[2].blocks) b.fill(-32768);
  for (int n = 0; n < 300; ++n) {
    Macroblock16 mb;
    const int range = n % 2 ? 65536 : 600;
    for (auto& b : mb.blocks)
      for (auto& v : b) v = static_cast<std::int16_t>(static_cast<int>(rng() % range) - range / 2);
    inputs.push_back(mb);
  }
  const KernelCheck check(kDecoderKernelLevels);
  const auto convert = [](const DecoderKernels& k, const Macroblock16& mb, MacroblockRgb& out) {
    k.yuv_to_rgb(mb, out);
  };
  for (std::size_t n = 0; n < inputs.size(); ++n)
    ASSERT_TRUE(check.same_bits<MacroblockRgb>(inputs[n], convert)) << "input " << n;
}

// The lane arithmetic at its known points: an all-zero block stays 0; a DC of 512 (a
// dequantised DC of 16) lands on 4 everywhere, as in the integer decoder; the grey
// macroblock is 128 in every channel.
TEST(ZorvelKernels, PortableLanesAtKnownPoints) {
  Block16 zero{};
  idct_aan_portable(zero);
  for (std::int16_t v : zero) EXPECT_EQ(v, 0);
  Block16 dc{};
  dc[0] = 512;
  idct_aan_portable(dc);
  for (std::int16_t v : dc) EXPECT_EQ(v, 4);

  Macroblock16 grey;
  for (auto& b : grey.blocks) b.fill(0);
  MacroblockRgb rgb;
  yuv_to_rgb_portable(grey, rgb);
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(rgb.r[i] == 128 && rgb.g[i] == 128 && rgb.b[i] == 128) << i;
}

}  // namespace
}  // namespace psx::zorvel
