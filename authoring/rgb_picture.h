// A plain RGB picture, the input of the MDEC encoder and the output of the test signals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace psx::authoring {

// Pixels top-down, three bytes each (red, green, blue), no row padding.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;

  RgbPicture() = default;
  RgbPicture(int w, int h) : width(w), height(h), rgb(static_cast<std::size_t>(w) * h * 3) {}

  bool empty() const { return width <= 0 || height <= 0; }
  std::uint8_t* pixel(int x, int y) { return rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3; }
  const std::uint8_t* pixel(int x, int y) const {
    return rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
  }
};

// Bilinear resampling to another size; returns the picture itself when the size matches.
RgbPicture resize_picture(const RgbPicture& picture, int width, int height);

}  // namespace psx::authoring
