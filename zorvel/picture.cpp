/*
 * Sizes pictures in macroblocks, copies decoded macroblocks into a pixel buffer as B, G, R bytes,
 * and lends out a window bitmap as such a buffer. A BitmapTarget locks the bitmap when a picture
 * begins and unlocks it when the picture ends, so writing belongs between the two.
 */
#include "zorvel/picture.h"

#include <algorithm>

namespace psx::zorvel {

PictureGeometry PictureGeometry::from_size(int w, int h, bool vzoom) {
  PictureGeometry g;
  g.width = std::max(w, 0);
  g.height = std::max(h, 0);
  g.mbw = (g.width + 15) / 16;
  g.mbh = (g.height + 15) / 16;
  // 640 x 240 (2.67) doubles its lines, 320 x 240 (1.33) does not; the height test also prevents
  // division by zero.
  g.line_doubling = vzoom && g.height > 0 && static_cast<double>(g.width) / g.height >= 2.5;
  return g;
}

namespace {

void put_row(const MacroblockRgb& mb, int line, std::uint8_t* row, int columns, int bytes_per_pixel) {
  const int base = line * 16;
  for (int c = 0; c < columns; ++c, row += bytes_per_pixel) {
    row[0] = mb.b[base + c];
    row[1] = mb.g[base + c];
    row[2] = mb.r[base + c];
  }
}

}  // namespace

void write_macroblock(const MacroblockRgb& mb, const PictureBuffer& target, int mb_x, int mb_y) {
  const int x0 = mb_x * 16;
  // Clips at the right edge: with a width of 330, macroblock 20 starts at 320 and writes 10
  // columns, macroblock 21 none.
  const int columns = std::clamp(target.width - x0, 0, 16);
  if (columns == 0 || target.pixels == nullptr) return;
  const int copies = target.line_doubling ? 2 : 1;
  for (int line = 0; line < 16; ++line) {
    const int picture_row = mb_y * 16 + line;
    for (int copy = 0; copy < copies; ++copy) {
      const int screen_row = picture_row * copies + copy;
      // Bottom-up order mirrors the row: of 240 rows, screen row 0 is stored at 239.
      const int row = target.order == RowOrder::TopDown ? screen_row : target.rows - 1 - screen_row;
      if (row < 0 || row >= target.rows) continue;
      std::uint8_t* p = target.pixels + static_cast<std::size_t>(row) * target.stride +
                        static_cast<std::size_t>(x0) * static_cast<std::size_t>(target.bytes_per_pixel);
      put_row(mb, line, p, columns, target.bytes_per_pixel);
    }
  }
}

void WindowBitmap::create(const PictureGeometry& geometry) {
  std::lock_guard lock(mutex_);
  const bool any = geometry.mbw > 0 || geometry.mbh > 0;
  width_ = any ? geometry.buffer_width() : 256;
  height_ = any ? geometry.buffer_height() : 240;
  line_doubling_ = any && geometry.line_doubling;
  // May reallocate, which invalidates pointers from an earlier buffer() call.
  pixels_.assign(static_cast<std::size_t>(width_) * 3 * static_cast<std::size_t>(height_), 0);
}

// Takes no lock itself; the caller has to hold the mutex.
PictureBuffer WindowBitmap::buffer() {
  return {pixels_.data(), width_, height_, stride(), 3, RowOrder::BottomUp, line_doubling_};
}

PictureBuffer BitmapTarget::begin_picture() {
  held_ = std::unique_lock<std::mutex>(bitmap_.lock());
  return bitmap_.buffer();
}

void BitmapTarget::end_picture() {
  // Unlocking a lock that is not held would throw, hence the test.
  if (held_.owns_lock()) held_.unlock();
}

void BitmapTarget::show_picture() {
  if (show_) show_();
}

}  // namespace psx::zorvel
