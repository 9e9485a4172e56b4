/*
 * Draws the views from hand-made sample buffers and checks exact pixels, then compares the FFT
 * with a direct sum. Buffers go through samples_of into a drawing call, and lit_rows and
 * lit_pixels read the picture back, counting as lit whatever is not black. Expected rows, columns
 * and heights follow from the views' shifts and caps, so changing one of those means recalculating
 * numbers here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <set>

#include "lunaud/core/fft.h"
#include "lunaud/core/views.h"

namespace psx::lunaud {
namespace {

using Buffer = std::array<std::int16_t, kBufferValues>;

// The result only points into `b`, so the buffer must outlive it; a temporary lasts long enough
// when passed within the drawing call.
ViewSamples samples_of(const Buffer& b, bool stereo, std::uint64_t offset = 0) {
  return {std::span<const std::int16_t, kBufferValues>(b), stereo, offset};
}

// Full-scale square wave: `period` values high, then low, per channel.
Buffer square(bool stereo, int period) {
  Buffer b{};
  const int step = stereo ? 2 : 1;
  for (std::size_t i = 0; i < b.size(); ++i) {
    const std::size_t n = i / static_cast<std::size_t>(step);
    // A period of 64 gives 32 values of 32767, then 32 of -32768, on each channel, since n
    // advances once per stereo pair.
    b[i] = (n / static_cast<std::size_t>(period / 2)) % 2 ? std::int16_t{-32768} : std::int16_t{32767};
  }
  return b;
}

std::set<int> lit_rows(const DisplayPicture& p, int x) {
  std::set<int> rows;
  for (int row = 0; row < DisplayPicture::kHeight; ++row)
    if (p.at(x, row) != kBlack) rows.insert(row);
  return rows;
}

int lit_pixels(const DisplayPicture& p) {
  int n = 0;
  for (int row = 0; row < DisplayPicture::kHeight; ++row)
    for (int x = 0; x < DisplayPicture::kWidth; ++x) n += p.at(x, row) != kBlack;
  return n;
}

// Views clear only the left half: what stands on the right (the time) must stay.
DisplayPicture with_time_pixel() {
  DisplayPicture p;
  p.set(200, 5, Bgr{255, 255, 255});
  p.set(3, 3, kRed);  // stale pixel of an earlier view
  return p;
}

TEST(ViewsTest, SilentBufferDrawsEmptyBarsAFlatLineAndNoSpectrum) {
  const Buffer silent{};
  for (const bool stereo : {true, false}) {
    DisplayPicture p = with_time_pixel();
    draw_level_meters(p, samples_of(silent, stereo));
    // Only the pixel at column 200 is left; the stale one at (3, 3) has been cleared.
    EXPECT_EQ(lit_pixels(p), 1) << "levels, stereo " << stereo;

    p = with_time_pixel();
    draw_waveform(p, samples_of(silent, stereo));
    for (int x = 0; x < 128; ++x) ASSERT_EQ(lit_rows(p, x), std::set<int>{17}) << x;
    EXPECT_EQ(p.at(0, 17), kGreen);
    // 128 columns of the line plus the pixel on the right.
    EXPECT_EQ(lit_pixels(p), 129);

    p = with_time_pixel();
    const ColumnTable table;
    draw_spectrum(p, samples_of(silent, stereo), table);
    EXPECT_EQ(lit_pixels(p), 1) << "spectrum, stereo " << stereo;
  }
}

TEST(ViewsTest, FullScaleSquareWaveFillsTheLevelBars) {
  struct Case {
    bool stereo;
    std::set<int> rows;
  } cases[] = {{true, {8, 9, 10, 22, 23, 24}}, {false, {14, 15, 16}}};
  for (const auto& c : cases) {
    DisplayPicture p;
    // The 128 absolute values sum to 4194240, which shifted by 14 gives 255, capped at 127:
    // columns 0 to 126 light up and 127 stays dark.
    draw_level_meters(p, samples_of(square(c.stereo, 64), c.stereo));
    for (int x = 0; x < 127; ++x) ASSERT_EQ(lit_rows(p, x), c.rows) << x;
    EXPECT_TRUE(lit_rows(p, 127).empty());
    const int row = *c.rows.begin();
    EXPECT_EQ(p.at(0, row), kGreen);
    EXPECT_EQ(p.at(63, row), kGreen);
    EXPECT_EQ(p.at(64, row), kYellow);
    EXPECT_EQ(p.at(95, row), kYellow);
    EXPECT_EQ(p.at(96, row), kRed);
    EXPECT_EQ(p.at(126, row), kRed);
  }
}

TEST(ViewsTest, LevelsAreSumsShiftedBy14PerChannel) {
  Buffer b{};
  // Left 1000 (sum 128000 >> 14 = 7), right -4096 (sum 524288 >> 14 = 32).
  for (std::size_t i = 0; i < b.size(); i += 2) {
    b[i] = 1000;
    b[i + 1] = -4096;
  }
  DisplayPicture p;
  draw_level_meters(p, samples_of(b, true));
  // A level of 7 lights columns 0 to 6, and 32 lights 0 to 31; rows 9 and 23 are the middle rows
  // of the two bars.
  EXPECT_EQ(p.at(6, 9), kGreen);
  EXPECT_EQ(p.at(7, 9), kBlack);
  EXPECT_EQ(p.at(31, 23), kGreen);
  EXPECT_EQ(p.at(32, 23), kBlack);
}

TEST(ViewsTest, OffsetIsMadeEvenAndKeptInsideTheBuffer) {
  // Left loud, right silent: an odd offset must not swap the channels.
  Buffer b{};
  for (std::size_t i = 0; i < b.size(); i += 2) b[i] = 32767;
  DisplayPicture p;
  // Offset 3 becomes 2, a left sample; kept at 3, the silent channel would land in the upper bar.
  draw_level_meters(p, samples_of(b, true, 3));
  EXPECT_EQ(p.at(100, 9), kRed);
  EXPECT_EQ(p.at(0, 23), kBlack);

  // The last 128 frames differ from the rest; any offset past the cap reads exactly them.
  Buffer tail{};
  // 3776 is 4032 - 2 x 128, the last start that leaves 128 stereo pairs.
  for (std::size_t i = kBufferValues - 256; i < kBufferValues; i += 2) tail[i] = 16384;
  for (const std::uint64_t offset : {std::uint64_t{3776}, std::uint64_t{100000}, ~std::uint64_t{0}}) {
    draw_level_meters(p, samples_of(tail, true, offset));
    EXPECT_EQ(p.at(126, 9), kRed) << offset;  // 128 x 16384 >> 14 = 128, capped at 127
    draw_waveform(p, samples_of(tail, true, offset));
    // Column 0 has to show the first tail sample: 16384 >> 11 is 8, so row 25.
    EXPECT_EQ(p.at(0, 17 + (16384 >> 11)), kGreen) << offset;
  }
  // Mono reads 128 values, spectrum 1024 per channel: the caps keep both inside.
  Buffer mono_tail{};
  for (std::size_t i = kBufferValues - 128; i < kBufferValues; ++i) mono_tail[i] = 16384;
  draw_level_meters(p, samples_of(mono_tail, false, ~std::uint64_t{0}));
  EXPECT_EQ(p.at(126, 15), kRed);
  const ColumnTable table;
  // The last values read are at 1984 + 2 x 1023 = 4030 and 3008 + 1023 = 4031, the latter being
  // the last index.
  for (const bool stereo : {true, false})
    spectrum_bars(samples_of(mono_tail, stereo, ~std::uint64_t{0}), table);
}

TEST(ViewsTest, WaveformRowsFollowTheSampleShiftedBy11) {
  Buffer b{};
  const std::int16_t values[] = {32767, -32768, 2047, 2048, -1, -2048, -2049};
  // The shift rounds down, not towards zero: -1 >> 11 is -1 and lands in row 16, while 2047 >> 11
  // is 0 and stays in row 17.
  const int rows[] = {32, 1, 17, 18, 16, 16, 15};
  for (std::size_t i = 0; i < std::size(values); ++i) b[2 * i] = values[i];
  b[1] = 32767;  // right channel: not drawn
  DisplayPicture p;
  draw_waveform(p, samples_of(b, true));
  for (std::size_t i = 0; i < std::size(values); ++i)
    EXPECT_EQ(lit_rows(p, static_cast<int>(i)), std::set<int>{rows[i]}) << values[i];
}

TEST(ViewsTest, ColumnTableGroupsLowBinsIntoBarZero) {
  const ColumnTable t;
  EXPECT_EQ(t.bar(0), 0);
  EXPECT_EQ(t.entry(1), 93);  // 256 log10(36) / log10(18900)
  // Bin 3 has entry 121, below 128; bin 4 has 129 and so falls into bar 1.
  for (std::size_t bin = 1; bin <= 3; ++bin) EXPECT_EQ(t.bar(bin), 0) << bin;
  EXPECT_EQ(t.bar(4), 1);
  EXPECT_EQ(t.bar(511), 127);
  for (std::size_t bin = 2; bin < ColumnTable::kBins; ++bin) EXPECT_GE(t.entry(bin), t.entry(bin - 1));
}

TEST(ViewsTest, SquareWaveSpectrumShowsItsOddHarmonics) {
  // Period 32: 1024 samples hold 32 whole periods, so only bins 32, 96, 160, ... carry sound.
  const ColumnTable table;
  for (const bool stereo : {true, false}) {
    DisplayPicture p;
    draw_spectrum(p, samples_of(square(stereo, 32), stereo), table);
    std::set<int> expected_bars;
    for (std::size_t bin = 32; bin < ColumnTable::kBins; bin += 64) expected_bars.insert(table.bar(bin));
    std::set<int> drawn;
    for (int x = 0; x < 128; ++x)
      if (!lit_rows(p, x).empty()) drawn.insert(x);
    // Bar 0 must stay empty too: the wave averages -0.5, which gives bin 0 a magnitude of 512 and
    // a level of about -50.
    EXPECT_EQ(drawn, expected_bars);
    // The fundamental (4/pi x full scale) tops the 33 rows; bars grow from the bottom row.
    const int fundamental = table.bar(32);
    EXPECT_EQ(lit_rows(p, fundamental).size(), 33u);
    EXPECT_EQ(*lit_rows(p, fundamental).begin(), 0);
    // 34 + 20 log10(1024 x 32767 x 4 / pi / 2 / 2^23) = 42.1 before the cap.
    EXPECT_EQ(spectrum_bars(samples_of(square(stereo, 32), stereo), table)[fundamental], 42);
  }
}

TEST(FftTest, MatchesTheDirectTransform) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> value(-32768.0, 32767.0);
  for (const std::size_t n : {std::size_t{2}, std::size_t{8}, std::size_t{1024}}) {
    std::vector<std::complex<double>> x(n);
    for (auto& v : x) v = {value(rng), 0.0};
    // The transform overwrites its argument, so the input is kept for the direct sum.
    std::vector<std::complex<double>> fast = x;
    fft_in_place(fast);
    for (std::size_t k = 0; k < n; ++k) {
      std::complex<double> sum = 0;
      for (std::size_t t = 0; t < n; ++t)
        sum += x[t] *
               std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k * t) / static_cast<double>(n));
      // The tolerance is a millionth of the largest possible sum, about 33.6 for 1024 values. The
      // result is expected without any scaling by n.
      ASSERT_NEAR(std::abs(fast[k] - sum), 0.0, 1e-6 * static_cast<double>(n) * 32768.0) << n << " " << k;
    }
  }
}

}  // namespace
}  // namespace psx::lunaud
