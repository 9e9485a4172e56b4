// Comparing a decoder's bottom-up BGRX bitmap with the RGB picture that was encoded.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>

#include "authoring/rgb_picture.h"

namespace psx::authoring::testing {

// PSNR over the picture's own area (the padding to whole macroblocks is left out).
inline double bitmap_psnr(const RgbPicture& original, std::span<const std::uint8_t> bitmap,
                          int width16, int height16) {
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

}  // namespace psx::authoring::testing
