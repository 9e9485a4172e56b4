#include "zorvel/core/picture.h"

#include <algorithm>
#include <cstring>

namespace psx::zorvel {

PictureGeometry PictureGeometry::from_size(int w, int h, bool vzoom) {
  PictureGeometry g;
  g.width = std::max(w, 0);
  g.height = std::max(h, 0);
  g.mbw = (g.width + 15) / 16;
  g.mbh = (g.height + 15) / 16;
  g.line_doubling = vzoom && g.height > 0 && static_cast<double>(g.width) / g.height >= 2.5;
  return g;
}

namespace {

// One line of the macroblock as the buffer stores it.
template <int BytesPerPixel>
void pack_pixels(const MacroblockRgb& mb, int base, int columns, std::uint8_t* out) {
  for (int c = 0; c < columns; ++c, out += BytesPerPixel) {
    out[0] = mb.b[base + c];
    out[1] = mb.g[base + c];
    out[2] = mb.r[base + c];
  }
}
void pack_line(const MacroblockRgb& mb, int line, int columns, int bytes_per_pixel, std::uint8_t* out) {
  if (bytes_per_pixel == 3) {
    pack_pixels<3>(mb, line * 16, columns, out);
  } else {
    pack_pixels<4>(mb, line * 16, columns, out);
  }
}

}  // namespace

void write_macroblock(const MacroblockRgb& mb, const PictureBuffer& target, int mb_x, int mb_y) {
  const int x0 = mb_x * 16;
  const int columns = std::clamp(target.width - x0, 0, 16);
  if (columns == 0 || target.pixels == nullptr) return;
  const int copies = target.line_doubling ? 2 : 1;
  const auto offset = static_cast<std::size_t>(x0) * static_cast<std::size_t>(target.bytes_per_pixel);
  for (int line = 0; line < 16; ++line) {
    const int picture_row = mb_y * 16 + line;
    std::uint8_t* first = nullptr;
    for (int copy = 0; copy < copies; ++copy) {
      const int screen_row = picture_row * copies + copy;
      const int row = target.order == RowOrder::TopDown ? screen_row : target.rows - 1 - screen_row;
      if (row < 0 || row >= target.rows) continue;
      std::uint8_t* p = target.pixels + static_cast<std::size_t>(row) * target.stride + offset;
      if (first == nullptr || target.bytes_per_pixel == 4) {
        pack_line(mb, line, columns, target.bytes_per_pixel, p);  // the fourth byte stays as it is
        first = p;
      } else {
        std::memcpy(p, first, static_cast<std::size_t>(columns) * 3);
      }
    }
  }
}

void WindowBitmap::create(const PictureGeometry& geometry) {
  std::lock_guard lock(mutex_);
  const bool any = geometry.mbw > 0 || geometry.mbh > 0;
  width_ = any ? geometry.buffer_width() : 256;
  height_ = any ? geometry.buffer_height() : 240;
  line_doubling_ = any && geometry.line_doubling;
  pixels_.assign(static_cast<std::size_t>(width_) * 3 * static_cast<std::size_t>(height_), 0);
}

PictureBuffer WindowBitmap::buffer() {
  return {pixels_.data(), width_, height_, stride(), 3, RowOrder::BottomUp, line_doubling_};
}

PictureBuffer BitmapTarget::begin_picture() {
  held_ = std::unique_lock<std::mutex>(bitmap_.lock());
  return bitmap_.buffer();
}

void BitmapTarget::end_picture() {
  if (held_.owns_lock()) held_.unlock();
}

void BitmapTarget::show_picture() {
  if (show_) show_();
}

}  // namespace psx::zorvel
