// The SIMD kernels against their portable lane reference (bit for bit, with guard bytes
// around every output), and the "MMX" path against the exact transform and the integer
// path within the rounding it is allowed.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "vidmora/core/frame_decoder.h"
#include "vidmora/core/mmx_kernels.h"
#include "vidmora/core/tests/block_generator.h"

namespace psx::vidmora {
namespace {

constexpr std::uint8_t kGuard = 0xA5;

template <class T>
struct Guarded {
  std::uint8_t before[64];
  T value;
  std::uint8_t after[64];
  Guarded() {
    std::memset(before, kGuard, sizeof before);
    std::memset(after, kGuard, sizeof after);
    std::memset(&value, 0x5A, sizeof value);
  }
  bool guards_intact() const {
    for (int i = 0; i < 64; ++i)
      if (before[i] != kGuard || after[i] != kGuard) return false;
    return true;
  }
};

class SimdKernels : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!sse2_mmx_kernels(fast)) GTEST_SKIP() << "no SSE2 kernels on this processor";
    portable = portable_mmx_kernels();
  }
  MmxKernels fast{};
  MmxKernels portable{};
};

std::vector<Block> idct_inputs() {
  std::vector<Block> blocks;
  std::mt19937 rng(20240611);
  for (int i = 0; i < 20000; ++i) blocks.push_back(testing::generate_block(rng).mmx_path);
  // Full 16-bit range: every add saturates somewhere.
  std::uniform_int_distribution<int> any(-32768, 32767);
  for (int i = 0; i < 20000; ++i) {
    Block b;
    for (auto& v : b) v = static_cast<std::int16_t>(any(rng));
    blocks.push_back(b);
  }
  blocks.push_back(Block{});
  for (std::int16_t dc : {std::int16_t(-32768), std::int16_t(-16), std::int16_t(16), std::int16_t(32767)}) {
    Block b{};
    b[0] = dc;
    blocks.push_back(b);
  }
  for (std::size_t pos = 0; pos < 64; ++pos)
    for (std::int16_t v : {std::int16_t(-32768), std::int16_t(32767), std::int16_t(-1008)}) {
      Block b{};
      b[pos] = v;
      blocks.push_back(b);
    }
  Block top;
  top.fill(32767);
  blocks.push_back(top);
  top.fill(-32768);
  blocks.push_back(top);
  return blocks;
}

TEST_F(SimdKernels, IdctMatchesThePortableLanesBitForBit) {
  for (const Block& in : idct_inputs()) {
    Guarded<SampleBlock> a, b;
    fast.idct(in, a.value);
    portable.idct(in, b.value);
    ASSERT_EQ(a.value, b.value);
    ASSERT_TRUE(a.guards_intact());
  }
}

TEST_F(SimdKernels, ColourConversionMatchesTheTablesForEverySample) {
  // All 256 luma values in one macroblock, for every pair of chroma values.
  MacroblockSamples mb;
  for (std::size_t q = 0; q < 4; ++q)
    for (std::size_t i = 0; i < 64; ++i) mb[2 + q][i] = static_cast<std::uint8_t>(q * 64 + i);
  for (int cr = 0; cr < 256; ++cr)
    for (int cb = 0; cb < 256; ++cb) {
      mb[0].fill(static_cast<std::uint8_t>(cr));
      mb[1].fill(static_cast<std::uint8_t>(cb));
      Guarded<Tile> a, b;
      fast.yuv_to_bgrx(mb, a.value.data(), kTileStride);
      portable.yuv_to_bgrx(mb, b.value.data(), kTileStride);
      ASSERT_EQ(a.value, b.value) << "cr " << cr << " cb " << cb;
      ASSERT_TRUE(a.guards_intact());
    }
  // Chroma that varies within the macroblock lands on the right 2 x 2 squares.
  std::mt19937 rng(7);
  for (int i = 0; i < 2000; ++i) {
    for (auto& block : mb)
      for (auto& v : block) v = static_cast<std::uint8_t>(rng());
    Tile a, b;
    fast.yuv_to_bgrx(mb, a.data(), kTileStride);
    portable.yuv_to_bgrx(mb, b.data(), kTileStride);
    ASSERT_EQ(a, b);
  }
}

TEST(KernelChoice, ForcingPortableKeepsTheReference) {
  EXPECT_STREQ(select_mmx_kernels(true).name, "portable");
  MmxKernels k{};
  EXPECT_STREQ(select_mmx_kernels(false).name, sse2_mmx_kernels(k) ? "sse2" : "portable");
}

TEST(MmxPath, StaysWithinRoundingOfTheExactTransform) {
  // The path is free in its rounding; on blocks an encoder makes it keeps within 4 levels
  // of the exact transform, on average closer than the integer path, and within 5 of that.
  std::mt19937 rng(99);
  double mmx_error = 0, integer_error = 0;
  int worst_exact = 0, worst_integer = 0;
  const int blocks = 20000;
  for (int n = 0; n < blocks; ++n) {
    const auto b = testing::generate_block(rng);
    SampleBlock mmx;
    idct_aan_portable(b.mmx_path, mmx);
    Block integer = b.integer_path;
    idct_chen_wang(integer);
    for (std::size_t i = 0; i < 64; ++i) {
      const int int_sample = std::clamp(integer[i] * 2 + 128, 0, 255);
      const double e = std::abs(mmx[i] - b.exact[i]);
      mmx_error += e;
      integer_error += std::abs(int_sample - b.exact[i]);
      worst_exact = std::max(worst_exact, static_cast<int>(std::lround(e)));
      worst_integer = std::max(worst_integer, std::abs(mmx[i] - int_sample));
    }
  }
  EXPECT_LE(worst_exact, 4);
  EXPECT_LE(worst_integer, 5);
  EXPECT_LT(mmx_error, integer_error);
}

TEST(MmxPath, FlatBlocksSkipTheTransformForTheSameSamples) {
  for (int dc = -32768; dc < 32768; ++dc) {
    Block b{};
    b[0] = static_cast<std::int16_t>(dc);
    SampleBlock out;
    idct_aan_portable(b, out);
    const std::uint8_t flat = aan_flat_sample(b[0]);
    for (auto v : out) ASSERT_EQ(v, flat) << dc;
  }
}

TEST(MmxPath, DcOnlyBlocksAreFlat) {
  for (int dc = -512; dc < 512; ++dc) {
    Block b{};
    b[0] = static_cast<std::int16_t>(dc * 32);
    SampleBlock out;
    idct_aan_portable(b, out);
    const int expected = std::clamp(((8 * dc * 2 + 32) >> 6) + 128, 0, 255);
    for (auto v : out) ASSERT_EQ(v, expected) << dc;
  }
}

}  // namespace
}  // namespace psx::vidmora
