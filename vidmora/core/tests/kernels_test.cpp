// The SIMD kernels against their portable lane reference (bit for bit, with guard bytes
// around every output), and the "MMX" path against the exact transform and the integer
// path within the rounding it is allowed.
#include <gtest/gtest.h>

#include <random>

#include "platform/cpu/lanes16.h"
#include "platform/cpu/tests/kernel_check.h"
#include "vidmora/core/frame_decoder.h"
#include "vidmora/core/mmx_kernels.h"
#include "vidmora/core/mmx_lanes.h"
#include "vidmora/core/tests/block_generator.h"

namespace psx::vidmora {
namespace {

using platform::kernel_check::KernelCheck;

class SimdKernels : public ::testing::Test {
 protected:
  void SetUp() override {
    if (check.fast().empty()) GTEST_SKIP() << "no SSE2 kernels on this processor";
  }
  const KernelCheck<MmxKernels> check{kMmxKernelLevels};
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
  for (const auto& edge : platform::kernel_check::edge_blocks()) blocks.push_back(edge);
  return blocks;
}

// Coefficients only in the top-left rows x columns, anywhere in the 16-bit range or near
// zero: the shortened forms of the transform must saturate where the full one does.
// kCornerBlocks of each size, rows first.
constexpr int kCornerBlocks = 300;
std::vector<Block> corner_blocks() {
  std::vector<Block> blocks;
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> any(-32768, 32767), small(-64, 64);
  for (int rows = 1; rows <= 8; ++rows)
    for (int columns = 1; columns <= 8; ++columns)
      for (int i = 0; i < kCornerBlocks; ++i) {
        Block b{};
        for (int u = 0; u < rows; ++u)
          for (int j = 0; j < columns; ++j)
            if (rng() % 3 != 0)
              b[static_cast<std::size_t>(8 * u + j)] =
                  static_cast<std::int16_t>(i % 2 ? any(rng) : 16 * small(rng));
        blocks.push_back(b);
      }
  return blocks;
}

TEST_F(SimdKernels, IdctMatchesThePortableLanesBitForBit) {
  const auto idct = [](const MmxKernels& k, const Block& in, SampleBlock& out) { k.idct(in, out); };
  for (const Block& in : idct_inputs()) ASSERT_TRUE(check.same_bits<SampleBlock>(in, idct));
  for (const Block& in : corner_blocks()) ASSERT_TRUE(check.same_bits<SampleBlock>(in, idct));
}

TEST_F(SimdKernels, MacroblockIdctMatchesThePortableLanesBitForBit) {
  const auto idct = [](const MmxKernels& k, const MacroblockBlocks& in, MacroblockSamples& out) {
    k.idct_macroblock(in, out);
  };
  // Blocks side by side in every pairing of sizes: flat beside full, sparse beside sparse.
  std::vector<Block> pool = corner_blocks();
  for (const Block& b : idct_inputs()) pool.push_back(b);
  std::mt19937 rng(11);
  MacroblockBlocks mb;
  for (int i = 0; i < 20000; ++i) {
    for (auto& b : mb) b = pool[rng() % pool.size()];
    ASSERT_TRUE(check.same_bits<MacroblockSamples>(mb, idct));
  }
  // Every block within one corner, so that the kernels' groups (a group runs the form of
  // its largest block) take each form, the flat one included.
  const std::vector<Block> corners = corner_blocks();
  for (int rows = 1; rows <= 8; ++rows)
    for (int columns = 1; columns <= 8; ++columns)
      for (int i = 0; i < 100; ++i) {
        for (auto& b : mb) {
          const auto r = rng() % rows, c = rng() % columns;
          b = corners[(r * 8 + c) * kCornerBlocks + rng() % kCornerBlocks];
        }
        ASSERT_TRUE(check.same_bits<MacroblockSamples>(mb, idct)) << rows << " x " << columns;
      }
}

TEST_F(SimdKernels, ColourConversionMatchesTheTablesForEverySample) {
  const auto convert = [](const MmxKernels& k, const MacroblockSamples& mb, Tile& out) {
    k.yuv_to_bgrx(mb, out.data(), kTileStride);
  };
  // All 256 luma values in one macroblock, for every pair of chroma values.
  MacroblockSamples mb;
  for (std::size_t q = 0; q < 4; ++q)
    for (std::size_t i = 0; i < 64; ++i) mb[2 + q][i] = static_cast<std::uint8_t>(q * 64 + i);
  for (int cr = 0; cr < 256; ++cr)
    for (int cb = 0; cb < 256; ++cb) {
      mb[0].fill(static_cast<std::uint8_t>(cr));
      mb[1].fill(static_cast<std::uint8_t>(cb));
      ASSERT_TRUE(check.same_bits<Tile>(mb, convert)) << "cr " << cr << " cb " << cb;
    }
  // Chroma that varies within the macroblock lands on the right 2 x 2 squares.
  std::mt19937 rng(7);
  for (int i = 0; i < 2000; ++i) {
    for (auto& block : mb)
      for (auto& v : block) v = static_cast<std::uint8_t>(rng());
    ASSERT_TRUE(check.same_bits<Tile>(mb, convert));
  }
}

TEST_F(SimdKernels, ColourConversionTo24BitsMatchesTheTablesBottomUp) {
  // 16 rows of 48 bytes with 4 bytes between them, written from the last row up.
  using Rows24 = std::array<std::uint8_t, 16 * 52>;
  const auto convert = [](const MmxKernels& k, const MacroblockSamples& mb, Rows24& out) {
    k.yuv_to_bgr(mb, out.data() + 15 * 52, -52);
  };
  std::mt19937 rng(8);
  MacroblockSamples mb;
  for (int i = 0; i < 20000; ++i) {
    for (auto& block : mb)
      for (auto& v : block) v = static_cast<std::uint8_t>(rng());
    Rows24 reference;
    ASSERT_TRUE(check.same_bits<Rows24>(mb, convert, &reference));
    // The gaps stay unwritten and the pixels are the 32-bit conversion's.
    Tile tile;
    check.reference().yuv_to_bgrx(mb, tile.data(), kTileStride);
    for (std::size_t r = 0; r < 16; ++r) {
      const std::uint8_t* row = reference.data() + (15 - r) * 52;
      for (std::size_t p = 0; p < 16; ++p)
        for (std::size_t c = 0; c < 3; ++c) ASSERT_EQ(row[3 * p + c], tile[r * kTileStride + 4 * p + c]);
      if (r > 0) {
        for (std::size_t g = 48; g < 52; ++g) ASSERT_EQ(row[g], platform::kernel_check::kUnwritten);
      }
    }
  }
}

TEST(KernelChoice, ForcingPortableKeepsTheReference) {
  const platform::CpuFeatures cpu = platform::detect_cpu_features();
  EXPECT_STREQ(select_mmx_kernels(platform::kernel_features(cpu, true)).name, "portable");
  EXPECT_STREQ(select_mmx_kernels(platform::kNoSimd).name, "portable");
  EXPECT_STREQ(select_mmx_kernels(cpu).name, kMmxKernelLevels.avx512_here() ? "avx512"
                                             : kMmxKernelLevels.avx2_here() ? "avx2"
                                             : kMmxKernelLevels.sse2_here() ? "sse2"
                                                                            : "portable");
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

TEST(MmxPath, BiasBeforeTheDescaleGivesTheSameBytes) {
  namespace l16 = platform::lanes16;
  for (int x = -32768; x < 32768; ++x) {
    const auto v = static_cast<std::int16_t>(x);
    const std::int16_t apart = l16::clamp_byte(
        l16::adds(l16::sar(l16::adds(v, 1 << (lanes::kDescaleShift - 1)), lanes::kDescaleShift), 128));
    const std::int16_t together =
        l16::clamp_byte(l16::sar(l16::adds(v, lanes::kBiasedRound), lanes::kDescaleShift));
    ASSERT_EQ(apart, together) << x;
  }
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
