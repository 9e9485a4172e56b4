// The fast decoder's kernels against their portable lane reference, checkasm style: every
// kernel set the build and processor offer, seeded random input plus edge cases, guard
// bytes around every buffer. The arithmetic is fixed, so the results must match exactly.
#include "zorvel/core/decoder_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    if (install_avx2_decoder_kernels(k)) {
      EXPECT_STREQ(select_decoder_kernels(platform::kWithAvx2).name, "avx2");
    }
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

// The fused kernel's input: six dequantised blocks and where their values lie.
struct MacroblockInput {
  Macroblock16 mb;
  unsigned shapes = 0xAAA;  // any shape
};

// Runs the fused kernel on a copy of the input, downwards or upwards in memory, and checks
// that it leaves the blocks zero.
auto fused(bool upwards) {
  return [upwards](const DecoderKernels& k, const MacroblockInput& in, MacroblockBgr& out) {
    Macroblock16 mb = in.mb;
    if (upwards) {
      k.macroblock_to_bgr(mb, in.shapes, out.lines[15], -MacroblockBgr::kStride);
    } else {
      k.macroblock_to_bgr(mb, in.shapes, out.lines[0], MacroblockBgr::kStride);
    }
    for (const Block16& b : mb.blocks)
      for (std::int16_t v : b)
        if (v != 0) ADD_FAILURE() << k.name << " left a coefficient of " << v;
  };
}

TEST(ZorvelKernels, MacroblockKernelMatchesThePortableStepsBitForBit) {
  std::vector<MacroblockInput> inputs;
  const std::vector<Block16> blocks = idct_inputs();
  for (std::size_t n = 0; n + 6 <= blocks.size();
       n += 5) {  // overlapping, so each block meets several others
    MacroblockInput in;
    for (std::size_t b = 0; b < 6; ++b) in.mb.blocks[b] = blocks[n + b];
    inputs.push_back(in);
  }
  // Each block of some shape, flagged as such: every DC value once among blocks holding only
  // a DC, and blocks within rows and columns 0..2 with values of every size and the extremes.
  std::mt19937 rng(7);
  const std::int16_t extremes[] = {-32768, 32767, -1, 1};
  for (int dc = -32768; dc <= 32767;) {
    MacroblockInput in;
    in.shapes = 0;
    for (std::size_t b = 0; b < 6; ++b) {
      const auto shape = static_cast<unsigned>(rng() % 3);
      in.shapes |= shape << (kShapeBits * b);
      Block16& block = in.mb.blocks[b];
      if (shape == kAnyShape) {
        block = blocks[rng() % blocks.size()];
        continue;
      }
      block.fill(0);
      block[0] = static_cast<std::int16_t>(std::min(dc++, 32767));
      if (shape == kLow3) {
        for (std::size_t k = 1; k < 6; ++k) {
          const std::size_t at = mdec::kZigzagToRaster[k];
          const auto pick = static_cast<unsigned>(rng() % 4);
          if (pick == 0) block[at] = extremes[rng() % 4];
          if (pick == 1) block[at] = static_cast<std::int16_t>(static_cast<int>(rng() % 65536) - 32768);
          if (pick == 2) block[at] = static_cast<std::int16_t>(static_cast<int>(rng() % 4096) - 2048);
        }
      }
    }
    inputs.push_back(in);
  }
  const KernelCheck check(kDecoderKernelLevels);
  for (bool upwards : {false, true})
    for (std::size_t n = 0; n < inputs.size(); ++n)
      ASSERT_TRUE(check.same_bits<MacroblockBgr>(inputs[n], fused(upwards)))
          << "input " << n << " up " << upwards;
}

// The shortcuts the fast kernels take, over every input they can meet: a block holding only
// a DC transforms to dc_only_sample everywhere; and over the transform's output range
// (-2048..2047) each colour product of the 32-bit form splits into 16-bit parts exactly.
TEST(ZorvelKernels, ShortcutsHoldForEveryInput) {
  for (int dc = -32768; dc <= 32767; ++dc) {
    Block16 b{};
    b[0] = static_cast<std::int16_t>(dc);
    idct_aan_portable(b);
    for (std::int16_t v : b) ASSERT_EQ(v, dc_only_sample(static_cast<std::int16_t>(dc))) << dc;
  }
  const auto high = [](std::int32_t v) { return v >> 16; };
  for (std::int32_t cr = -2048; cr < 2048; ++cr) {
    ASSERT_EQ(high(91881 * cr), cr + high(26345 * cr)) << cr;
    for (std::int32_t cb = -2048; cb < 2048; ++cb) {
      ASSERT_EQ(high(22550 * cb + 46786 * cr), cr + high(22550 * cb - 18750 * cr)) << cb << " " << cr;
      ASSERT_EQ(high(116117 * cb - 79 * cr), 2 * cb + high(-14955 * cb - 79 * cr)) << cb << " " << cr;
    }
  }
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
