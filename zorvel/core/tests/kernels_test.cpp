// The fast decoder's kernels against their portable lane reference, checkasm style: every
// kernel set the build and processor offer, seeded random input plus edge cases, guard
// bytes around every buffer. The arithmetic is fixed, so the results must match exactly.
#include "zorvel/core/decoder_kernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace psx::zorvel {
namespace {

constexpr std::uint8_t kGuard = 0xA5;
constexpr std::size_t kGuardBytes = 64;

// A value with guard bytes before and after it.
template <class T>
struct alignas(16) Guarded {
  std::uint8_t before[kGuardBytes];
  T value;
  std::uint8_t after[kGuardBytes];

  Guarded() {
    std::memset(before, kGuard, sizeof before);
    std::memset(after, kGuard, sizeof after);
  }
  bool intact() const {
    for (std::size_t i = 0; i < kGuardBytes; ++i)
      if (before[i] != kGuard || after[i] != kGuard) return false;
    return true;
  }
};

std::vector<DecoderKernels> simd_kernels() {
  std::vector<DecoderKernels> out;
  if (detect_cpu_features().sse2)
    if (auto k = sse2_decoder_kernels()) out.push_back(*k);
  return out;
}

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
  return in;
}

TEST(ZorvelKernels, TableFollowsTheProcessorAndTheOverride) {
  EXPECT_STREQ(select_decoder_kernels({true, true}, true).name, "portable");
  EXPECT_STREQ(select_decoder_kernels({true, false}, false).name, "portable");
  if (sse2_decoder_kernels()) {
    EXPECT_STREQ(select_decoder_kernels({true, true}, false).name, "sse2");
  }
}

TEST(ZorvelKernels, IdctMatchesThePortableLanesBitForBit) {
  const std::vector<Block16> inputs = idct_inputs();
  for (const DecoderKernels& k : simd_kernels()) {
    for (std::size_t n = 0; n < inputs.size(); ++n) {
      Block16 expect = inputs[n];
      idct_aan_portable(expect);
      Guarded<Block16> got;
      got.value = inputs[n];
      k.idct_aan(got.value);
      ASSERT_EQ(got.value, expect) << k.name << " input " << n;
      ASSERT_TRUE(got.intact()) << k.name << " input " << n;
    }
  }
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
  for (const DecoderKernels& k : simd_kernels()) {
    for (std::size_t n = 0; n < inputs.size(); ++n) {
      MacroblockRgb expect;
      yuv_to_rgb_portable(inputs[n], expect);
      Guarded<Macroblock16> in;
      in.value = inputs[n];
      Guarded<MacroblockRgb> out;
      k.yuv_to_rgb(in.value, out.value);
      ASSERT_EQ(std::memcmp(out.value.r, expect.r, 256), 0) << k.name << " input " << n;
      ASSERT_EQ(std::memcmp(out.value.g, expect.g, 256), 0) << k.name << " input " << n;
      ASSERT_EQ(std::memcmp(out.value.b, expect.b, 256), 0) << k.name << " input " << n;
      ASSERT_TRUE(in.intact() && out.intact()) << k.name << " input " << n;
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
