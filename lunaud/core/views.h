// The four views drawn into the left 128 columns of the picture from the samples of one
// wave buffer (one decoded sector: 4032 values, mono or interleaved stereo).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "lunaud/core/display_picture.h"

namespace psx::lunaud {

inline constexpr std::size_t kBufferValues = 4032;

enum class View : int { Levels = 0, Waveform = 1, Spectrum = 2, TimeOnly = 3 };

inline View next_view(View v) { return static_cast<View>((static_cast<int>(v) + 1) % 4); }

struct ViewSamples {
  std::span<const std::int16_t, kBufferValues> values;
  bool stereo = false;
  // Where the device stands in the buffer, in 16-bit values from its start, as the player
  // measured it; each view makes it even and caps it so its reads stay inside the buffer.
  std::uint64_t offset = 0;
};

// Maps FFT bin i (0..511) to a table entry: trunc(256 log10(36 i) / log10(18900)), which
// assumes 36 Hz per bin and 18900 Hz at the right edge; entry 0 is 0.
class ColumnTable {
 public:
  static constexpr std::size_t kBins = 512;
  ColumnTable();
  int entry(std::size_t bin) const { return entries_[bin]; }
  // The bar (0..127) of a bin: entries below 128 fall into bar 0.
  int bar(std::size_t bin) const { return entries_[bin] >= 128 ? entries_[bin] - 128 : 0; }

 private:
  std::array<int, kBins> entries_{};
};

// Bars of the summed absolute levels: stereo left in rows 8-10 and right in rows 22-24,
// mono in rows 14-16; green to column 63, yellow to 95, red beyond.
void draw_level_meters(DisplayPicture& picture, const ViewSamples& in);
// 128 samples (stereo: the left channel) as one green pixel per column in row
// 17 + (sample >> 11).
void draw_waveform(DisplayPicture& picture, const ViewSamples& in);
// 1024 samples (stereo: the left channel) through the FFT, 128 bars of the loudest bin each.
void draw_spectrum(DisplayPicture& picture, const ViewSamples& in, const ColumnTable& table);

// The bar heights draw_spectrum draws before the cap at 33 rows (exposed for tests).
std::array<int, 128> spectrum_bars(const ViewSamples& in, const ColumnTable& table);

}  // namespace psx::lunaud
