// Each SIMD kernel against its portable form (bit for bit) on seeded random input and the
// edge cases, with guard bytes around the output; the accelerated IDCT and colour tables
// against the plain integer steps within the stated bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "formats/mdec_decoder.h"
#include "platform/cpu/tests/kernel_check.h"
#include "reelix/engine/pipeline_kernels.h"

namespace psx::reelix {
namespace {

namespace kernel_check = platform::kernel_check;
using kernel_check::KernelCheck;

// Blocks the IDCT must agree on: uniform noise of several widths (the widest saturates
// every stage), sparse blocks, DC only, zero, and the extremes.
std::vector<mdec::RasterBlock> idct_inputs() {
  std::mt19937 rng(20240601);
  std::vector<mdec::RasterBlock> blocks;
  for (int range : {16, 256, 4096, 32767})
    for (int n = 0; n < 500; ++n) {
      std::uniform_int_distribution<int> value(-range, range);
      mdec::RasterBlock f;
      for (auto& v : f) v = static_cast<std::int16_t>(value(rng));
      blocks.push_back(f);
    }
  for (int n = 0; n < 500; ++n) {
    mdec::RasterBlock f{};
    std::uniform_int_distribution<int> position(0, 63), value(-2048, 2047);
    for (int k = 0; k < 4; ++k) f[position(rng)] = static_cast<std::int16_t>(value(rng) & 0xFFF0);
    blocks.push_back(f);
  }
  for (int dc : {-32768, -4080, -16, 0, 16, 528, 4096, 32767}) {
    mdec::RasterBlock f{};
    f[0] = static_cast<std::int16_t>(dc);
    blocks.push_back(f);
  }
  for (std::int16_t v : {std::int16_t{-32768}, std::int16_t{32767}}) {
    mdec::RasterBlock f;
    f.fill(v);
    blocks.push_back(f);
    for (std::size_t i = 0; i < f.size(); i += 2) f[i] = static_cast<std::int16_t>(-v - 1);
    blocks.push_back(f);
  }
  for (const auto& edge : kernel_check::edge_blocks()) blocks.push_back(edge);
  return blocks;
}

TEST(PipelineKernels, SimdIdctEqualsPortableLaneReference) {
  const KernelCheck check(kPipelineKernelLevels);
  if (check.fast().empty()) GTEST_SKIP() << "no SIMD kernels on this processor";
  const auto inputs = idct_inputs();
  for (std::int16_t level : {std::int16_t{128}, std::int16_t{48}, std::int16_t{208}})
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const auto idct = [level](const PipelineKernels& k, const mdec::RasterBlock& f,
                                mdec::SampleBlock& out) { k.idct_aan(f, level, out); };
      ASSERT_TRUE(check.same_bits<mdec::SampleBlock>(inputs[i], idct)) << "block " << i << " level " << level;
    }
}

TEST(PipelineKernels, SimdTableConversionEqualsPortable) {
  const KernelCheck check(kPipelineKernelLevels);
  if (check.fast().empty()) GTEST_SKIP() << "no SIMD kernels on this processor";
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> sample(0, 255);
  // A 3 x 3 macroblock bitmap; only the middle macroblock may change.
  constexpr int kSide = 48;
  using Bitmap = std::array<std::uint8_t, kSide * kSide * 4>;
  const auto convert = [](const PipelineKernels& k, const mdec::MacroblockSamples& mb, Bitmap& bitmap) {
    k.bgrx_from_tables(mb, {bitmap.data(), kSide, kSide}, 1, 1);
  };
  for (int n = 0; n < 200; ++n) {
    mdec::MacroblockSamples mb;
    for (auto& block : mb)
      for (auto& s : block) s = static_cast<std::uint8_t>(n < 2 ? n * 255 : sample(rng));
    Bitmap out;
    ASSERT_TRUE(check.same_bits<Bitmap>(mb, convert, &out)) << "macroblock " << n;
    for (int row = 0; row < kSide; ++row)
      for (int x = 0; x < kSide; ++x) {
        const bool inside = row >= 16 && row < 32 && x >= 16 && x < 32;
        const std::uint8_t* p = out.data() + (row * kSide + x) * 4;
        if (!inside)
          ASSERT_EQ(p[0], kernel_check::kUnwritten) << "written outside at row " << row << " x " << x;
        else
          ASSERT_EQ(p[3], 0) << "fourth byte must be written as 0";
      }
  }
}

// Every (Y, Cb, Cr): the AVX2 conversion computes the table entries, so each must come out
// as the tables give it. A round gives the 64 chroma positions of a macroblock 64 (Cb, Cr)
// pairs and their four pixels four luma values; 64 rounds per pair cover every luma.
TEST(PipelineKernels, SimdColourConversionEqualsTablesForEveryPixel) {
  const KernelCheck check(kPipelineKernelLevels);
  if (check.fast().empty()) GTEST_SKIP() << "no SIMD kernels on this processor";
  using Bitmap = std::array<std::uint8_t, 16 * 16 * 4>;
  const auto convert = [](const PipelineKernels& k, const mdec::MacroblockSamples& mb, Bitmap& bitmap) {
    k.bgrx_from_tables(mb, {bitmap.data(), 16, 16}, 0, 0);
  };
  mdec::MacroblockSamples mb;
  for (int pairs = 0; pairs < 256 * 256; pairs += 64)
    for (int luma = 0; luma < 256; luma += 4) {
      for (int j = 0; j < 64; ++j) {
        mb[1][j] = static_cast<std::uint8_t>((pairs + j) >> 8);
        mb[0][j] = static_cast<std::uint8_t>(pairs + j);
      }
      for (int line = 0; line < 16; ++line)
        for (int column = 0; column < 16; ++column)
          mb[2 + (line >> 3) * 2 + (column >> 3)][(line & 7) * 8 + (column & 7)] =
              static_cast<std::uint8_t>(luma + (line & 1) * 2 + (column & 1));
      ASSERT_TRUE(check.same_bits<Bitmap>(mb, convert)) << "pairs from " << pairs << ", luma from " << luma;
    }
}

MacroblockCoefficients macroblock_of(const mdec::RasterBlock& block) {
  MacroblockCoefficients f;
  f.blocks.fill(block);
  return f;
}

// Whole macroblocks at several luma levels: each block from the IDCT inputs, the same with
// only rows and columns 0..3 kept, zero, or with a DC only (the shortcuts); every DC value
// alone through the shortcut.
TEST(PipelineKernels, SimdMacroblockEqualsPortable) {
  const KernelCheck check(kPipelineKernelLevels);
  if (check.fast().empty()) GTEST_SKIP() << "no SIMD kernels on this processor";
  constexpr int kSide = 48;  // 3 x 3 macroblocks; the middle one is written
  using Bitmap = std::array<std::uint8_t, kSide * kSide * 4>;
  const auto inputs = idct_inputs();
  std::mt19937 rng(11);
  std::uniform_int_distribution<std::size_t> pick(0, inputs.size() - 1);
  std::uniform_int_distribution<int> dc(-32768, 32767), kind(0, 3);
  for (std::int16_t level : {std::int16_t{128}, std::int16_t{48}, std::int16_t{208}}) {
    const auto run = [level](const PipelineKernels& k, const MacroblockCoefficients& f, Bitmap& bitmap) {
      k.bgrx_macroblock(f, level, {bitmap.data(), kSide, kSide}, 1, 1);
    };
    for (int n = 0; n < 1000; ++n) {
      MacroblockCoefficients f;
      for (auto& block : f.blocks) {
        const int k = kind(rng);
        block = k <= 1 ? inputs[pick(rng)] : mdec::RasterBlock{};
        if (k == 1)
          for (std::size_t i = 0; i < block.size(); ++i)
            if (i >= 32 || i % 8 >= 4) block[i] = 0;
        if (k == 3) block[0] = static_cast<std::int16_t>(dc(rng));
      }
      ASSERT_TRUE(check.same_bits<Bitmap>(f, run)) << "macroblock " << n << " level " << level;
    }
    for (int v = -32768; v < 32768; v += 7) {
      mdec::RasterBlock block{};
      block[0] = static_cast<std::int16_t>(v);
      ASSERT_TRUE(check.same_bits<Bitmap>(macroblock_of(block), run)) << "DC " << v << " level " << level;
    }
  }
}

// The macroblock kernel gives what the block kernels give.
TEST(PipelineKernels, MacroblockKernelEqualsBlockKernels) {
  std::mt19937 rng(5);
  const auto inputs = idct_inputs();
  std::uniform_int_distribution<std::size_t> pick(0, inputs.size() - 1);
  constexpr std::int16_t kLumaLevel = 90;
  for (int n = 0; n < 200; ++n) {
    MacroblockCoefficients f;
    mdec::MacroblockSamples mb;
    for (std::size_t b = 0; b < mb.size(); ++b) {
      f.blocks[b] = inputs[pick(rng)];
      idct_aan_portable(f.blocks[b], b < 2 ? std::int16_t{128} : kLumaLevel, mb[b]);
    }
    std::array<std::uint8_t, 16 * 16 * 4> expected{}, actual{};
    bgrx_from_tables_portable(mb, {expected.data(), 16, 16}, 0, 0);
    bgrx_macroblock_portable(f, kLumaLevel, {actual.data(), 16, 16}, 0, 0);
    ASSERT_EQ(actual, expected) << "macroblock " << n;
  }
}

// Dequantised blocks as the decoder sees them: a picture block through an orthonormal
// forward transform, with 4 fraction bits, quantised to multiples of 16 x q.
std::vector<mdec::RasterBlock> realistic_blocks() {
  std::mt19937 rng(99);
  std::vector<mdec::RasterBlock> blocks;
  for (int n = 0; n < 3000; ++n) {
    const int base = static_cast<int>(rng() % 256), amplitude = static_cast<int>(rng() % 128);
    const int q = 1 + static_cast<int>(rng() % 8);
    std::array<double, 64> pixel;
    for (int i = 0; i < 64; ++i) {
      const int noise = static_cast<int>(rng() % (2 * amplitude + 1)) - amplitude;
      pixel[i] = std::clamp(base + noise * (i % 8) / 8.0, 0.0, 255.0) - 128;
    }
    mdec::RasterBlock f{};
    for (int v = 0; v < 8; ++v)
      for (int u = 0; u < 8; ++u) {
        double sum = 0;
        for (int y = 0; y < 8; ++y)
          for (int x = 0; x < 8; ++x)
            sum += pixel[y * 8 + x] * std::cos((2 * x + 1) * u * M_PI / 16) *
                   std::cos((2 * y + 1) * v * M_PI / 16);
        const double cu = u ? 1 : M_SQRT1_2, cv = v ? 1 : M_SQRT1_2;
        const int step = (u | v) ? 16 * q : 16;
        const double coefficient = sum * cu * cv / 4 * 16;
        f[v * 8 + u] = static_cast<std::int16_t>(
            std::clamp<long>(std::lround(coefficient / step) * step, -32768, 32767));
      }
    blocks.push_back(f);
  }
  return blocks;
}

TEST(PipelineKernels, FastIdctStaysWithinTwoOfTheIntegerTransform) {
  int worst = 0;
  for (const auto& f : realistic_blocks()) {
    mdec::SampleBlock exact, fast;
    mdec::idct_reference(f, exact);
    idct_aan_portable(f, 128, fast);
    for (int i = 0; i < 64; ++i) worst = std::max(worst, std::abs(exact[i] - fast[i]));
  }
  EXPECT_LE(worst, 2);
}

TEST(PipelineKernels, FastIdctDcOnlyBlocksAndLevelOffset) {
  mdec::RasterBlock f{};
  mdec::SampleBlock out;
  f[0] = 528;  // DC 16 at neutral gain
  idct_aan_portable(f, 128, out);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t s) { return s == 132; }));
  idct_aan_portable(f, 148, out);  // bright = 10
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t s) { return s == 152; }));
  f[0] = 0;
  idct_aan_portable(f, 48, out);  // bright = -40 on a zero block
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t s) { return s == 48; }));
}

TEST(PipelineKernels, ColourTablesFollowThePlainFormula) {
  const ColourTables& t = colour_tables();
  EXPECT_EQ(t.cb[0], (ColourTables::Entry{-7257, 1409, 0, 0}));  // v = -128, truncated
  EXPECT_EQ(t.cr[255], (ColourTables::Entry{-4, -2901, 5697, 0}));
  int worst = 0;
  for (int y = 0; y < 256; y += 5)
    for (int cb = 0; cb < 256; cb += 3)
      for (int cr = 0; cr < 256; cr += 7) {
        const auto px = bgrx_from_tables(t, y, cb, cr);
        const int l = 4096 * y, b = cb - 128, r = cr - 128;
        const int plain[3] = {std::clamp((l + 7257 * b + 5 * r) / 4096, 0, 255),
                              std::clamp((l - 1409 * b - 2924 * r) / 4096, 0, 255),
                              std::clamp((l + 5743 * r) / 4096, 0, 255)};
        for (int lane = 0; lane < 3; ++lane) worst = std::max(worst, std::abs(px[lane] - plain[lane]));
        ASSERT_EQ(px[3], 0);
      }
  EXPECT_LE(worst, 1);
}

TEST(PipelineKernels, SelectionFollowsProcessorAndOverride) {
  EXPECT_STREQ(select_pipeline_kernels(platform::kernel_features({true, true}, true)).name, "portable");
  EXPECT_STREQ(select_pipeline_kernels({true, false}).name, "portable");
  if (PipelineKernels k = portable_pipeline_kernels(); install_sse2_pipeline_kernels(k)) {
    EXPECT_STREQ(select_pipeline_kernels({true, true}).name, "sse2");
    if (install_avx2_pipeline_kernels(k)) {
      EXPECT_STREQ(select_pipeline_kernels(platform::kWithAvx2).name, "avx2");
    }
  }
}

}  // namespace
}  // namespace psx::reelix
