// What the authoring tests measure: picture and sound fidelity, and a sector source over
// a vector so that streams can be read back as a player reads them.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "authoring/rgb_picture.h"
#include "formats/frame_assembly.h"

namespace psx::authoring::testing {

// PSNR over the picture's own area of a decoder's bottom-up BGRX bitmap (the padding to
// whole macroblocks is left out).
inline double bitmap_psnr(const RgbPicture& original, std::span<const std::uint8_t> bitmap, int width16,
                          int height16) {
  double sum = 0;
  for (int y = 0; y < original.height; ++y) {
    const std::uint8_t* row = bitmap.data() + static_cast<std::size_t>(height16 - 1 - y) * width16 * 4;
    for (int x = 0; x < original.width; ++x) {
      const std::uint8_t* o = original.pixel(x, y);
      for (int c = 0; c < 3; ++c) {
        const double d = static_cast<double>(row[x * 4 + 2 - c]) - o[c];
        sum += d * d;
      }
    }
  }
  const double mse = sum / (3.0 * original.width * original.height);
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Signal-to-noise ratio of `decoded` against `reference` over their common length.
inline double snr_db(const std::vector<std::int16_t>& reference, const std::vector<std::int16_t>& decoded) {
  double signal = 0, noise = 0;
  for (std::size_t i = 0; i < reference.size() && i < decoded.size(); ++i) {
    const double r = reference[i], d = decoded[i] - r;
    signal += r * r;
    noise += d * d;
  }
  return noise == 0 ? 99.0 : 10 * std::log10(signal / noise);
}

class VectorSource : public SectorSource {
 public:
  explicit VectorSource(const std::vector<RawSector>& s) : sectors_(s) {}
  const RawSector* current() override { return pos_ < sectors_.size() ? &sectors_[pos_] : nullptr; }
  void advance() override { ++pos_; }
  std::uint64_t position() const override { return pos_; }

 private:
  const std::vector<RawSector>& sectors_;
  std::size_t pos_ = 0;
};

}  // namespace psx::authoring::testing
