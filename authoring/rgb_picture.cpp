/*
 * Resamples a picture by blending, for each output pixel, the four source pixels around its mapped
 * position, first across and then down.
 */
#include "authoring/rgb_picture.h"

#include <algorithm>
#include <cmath>

namespace psx::authoring {

RgbPicture resize_picture(const RgbPicture& picture, int width, int height) {
  if (picture.width == width && picture.height == height) return picture;
  RgbPicture out(width, height);
  // With no source pixels to sample, a non-empty target stays black.
  if (picture.empty() || out.empty()) return out;
  // Pixel centres map onto pixel centres, so an upscale by 2 keeps the picture in place.
  const double sx = static_cast<double>(picture.width) / width;
  const double sy = static_cast<double>(picture.height) / height;
  for (int y = 0; y < height; ++y) {
    // Clamping repeats the edge pixels. From height 2 to 4, rows map to -0.25, 0.25, 0.75 and
    // 1.25, which become 0, 0.25, 0.75 and 1.
    const double fy = std::clamp((y + 0.5) * sy - 0.5, 0.0, picture.height - 1.0);
    const int y0 = static_cast<int>(fy);
    const int y1 = std::min(y0 + 1, picture.height - 1);
    const double wy = fy - y0;
    for (int x = 0; x < width; ++x) {
      const double fx = std::clamp((x + 0.5) * sx - 0.5, 0.0, picture.width - 1.0);
      const int x0 = static_cast<int>(fx);
      const int x1 = std::min(x0 + 1, picture.width - 1);
      const double wx = fx - x0;
      for (int c = 0; c < 3; ++c) {
        const double top = picture.pixel(x0, y0)[c] * (1 - wx) + picture.pixel(x1, y0)[c] * wx;
        const double bottom = picture.pixel(x0, y1)[c] * (1 - wx) + picture.pixel(x1, y1)[c] * wx;
        // The weights add up to 1, so the rounded value stays within 0..255 and needs no clamp.
        out.pixel(x, y)[c] = static_cast<std::uint8_t>(std::lround(top * (1 - wy) + bottom * wy));
      }
    }
  }
  return out;
}

}  // namespace psx::authoring
