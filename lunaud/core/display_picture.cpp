/*
 * Writes and reads single pixels in the packed three-byte rows and blanks the views' half.
 */
#include "lunaud/core/display_picture.h"

#include <algorithm>

namespace psx::lunaud {

void DisplayPicture::clear_view_columns() {
  for (int row = 0; row < kHeight; ++row) {
    auto* line = bytes_.data() + row * kStride;
    std::fill(line, line + kViewColumns * 3, std::uint8_t{0});
  }
}

void DisplayPicture::set(int x, int row, Bgr colour) {
  // Without the x test, column 256 would land on the first pixel of the next stored row.
  if (x < 0 || x >= kWidth || row < 0 || row >= kHeight) return;
  auto* p = bytes_.data() + row * kStride + x * 3;
  p[0] = colour.b;
  p[1] = colour.g;
  p[2] = colour.r;
}

Bgr DisplayPicture::at(int x, int row) const {
  if (x < 0 || x >= kWidth || row < 0 || row >= kHeight) return kBlack;
  const auto* p = bytes_.data() + row * kStride + x * 3;
  return {p[0], p[1], p[2]};
}

}  // namespace psx::lunaud
