/*
 * Turns a stretch of one sample buffer into level bars, a waveform line or a spectrum in the
 * picture's left columns. Each view fixes its start with start_offset, whose cap is the buffer
 * length less what that view reads. The drawing calls clear the view columns before setting
 * pixels, so nothing of an earlier view shows through.
 */
#include "lunaud/core/views.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>

#include "lunaud/core/fft.h"

namespace psx::lunaud {

namespace {

// Even, and no further than `cap` values into the buffer.
std::size_t start_offset(const ViewSamples& in, std::size_t cap) {
  // The caps passed in are even, so the result is even either way and a stereo view starts on a
  // left sample: 3 becomes 2.
  return static_cast<std::size_t>(std::min<std::uint64_t>(in.offset & ~std::uint64_t{1}, cap));
}

Bgr level_colour(int column) {
  if (column < 64) return kGreen;
  if (column < 96) return kYellow;
  return kRed;
}

void draw_bar(DisplayPicture& picture, int length, int first_row) {
  for (int row = first_row; row < first_row + 3; ++row)
    for (int x = 0; x < length; ++x) picture.set(x, row, level_colour(x));
}

constexpr int kViewSamples = 128;
constexpr std::size_t kFftSize = 1024;

}  // namespace

ColumnTable::ColumnTable() {
  const double top = std::log10(18900.0);
  // Starts at 1 because log10(0) is not finite; entry 0 keeps its initial 0.
  for (std::size_t i = 1; i < kBins; ++i)
    entries_[i] = static_cast<int>(256.0 * std::log10(36.0 * static_cast<double>(i)) / top);
}

void draw_level_meters(DisplayPicture& picture, const ViewSamples& in) {
  picture.clear_view_columns();
  // 4032 - 2 x 128 for stereo, 4032 - 128 for mono.
  const std::size_t at = start_offset(in, in.stereo ? 3776 : 3904);
  std::uint32_t left = 0, right = 0;
  for (int i = 0; i < kViewSamples; ++i) {
    if (in.stereo) {
      // The sample becomes an int before abs, so -32768 gives 32768 without overflow; 128 of those
      // make 4194304, well within 32 bits.
      left += static_cast<std::uint32_t>(std::abs(in.values[at + 2 * i]));
      right += static_cast<std::uint32_t>(std::abs(in.values[at + 2 * i + 1]));
    } else {
      left += static_cast<std::uint32_t>(std::abs(in.values[at + i]));
    }
  }
  const auto level = [](std::uint32_t sum) {
    return static_cast<int>(std::min<std::uint32_t>(127, sum >> 14));
  };
  if (in.stereo) {
    draw_bar(picture, level(left), 8);
    draw_bar(picture, level(right), 22);
  } else {
    draw_bar(picture, level(left), 14);
  }
}

void draw_waveform(DisplayPicture& picture, const ViewSamples& in) {
  picture.clear_view_columns();
  const std::size_t at = start_offset(in, in.stereo ? 3776 : 3904);
  const std::size_t step = in.stereo ? 2 : 1;
  for (int i = 0; i < kViewSamples; ++i) {
    const int sample = in.values[at + step * i];
    // Rows run from 1 (-32768) to 32 (32767), with silence in 17.
    picture.set(i, 17 + (sample >> 11), kGreen);
  }
}

std::array<int, 128> spectrum_bars(const ViewSamples& in, const ColumnTable& table) {
  const std::size_t at = start_offset(in, in.stereo ? 1984 : 3008);
  const std::size_t step = in.stereo ? 2 : 1;
  std::array<std::complex<double>, kFftSize> x;
  for (std::size_t i = 0; i < kFftSize; ++i) x[i] = static_cast<double>(in.values[at + step * i]);
  fft_in_place(x);
  std::array<int, 128> bars{};
  // The input is real, so the bins above 512 mirror those below and are left out.
  for (std::size_t i = 0; i < ColumnTable::kBins; ++i) {
    // log10(0) is minus infinity: a silent bin gives no bar rather than an undefined value.
    const double level =
        34.0 + 20.0 * std::log10(std::sqrt(x[i].real() * x[i].real() + x[i].imag() * x[i].imag()) *
                                 std::ldexp(1.0, -23));
    // Also keeps minus infinity away from the conversion to int.
    if (!(level >= 1.0)) continue;
    const int v = static_cast<int>(level);
    int& bar = bars[static_cast<std::size_t>(table.bar(i))];
    // Bins can share a bar, as 0 to 3 do in bar 0; the loudest wins.
    bar = std::max(bar, v);
  }
  return bars;
}

void draw_spectrum(DisplayPicture& picture, const ViewSamples& in, const ColumnTable& table) {
  const std::array<int, 128> bars = spectrum_bars(in, table);
  picture.clear_view_columns();
  for (int b = 0; b < 128; ++b) {
    // A full-scale square wave reaches 42 and is cut to 33, rows 0 to 32.
    const int height = std::min(33, bars[static_cast<std::size_t>(b)]);
    for (int row = 0; row < height; ++row) picture.set(b, row, kGreen);
  }
}

}  // namespace psx::lunaud
