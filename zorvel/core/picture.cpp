/*
 * Sizes a picture in whole macroblocks and places decoded macroblocks in pixel memory, whichever
 * way its rows run. A macroblock gets there either by write_macroblock, which clips it, or by
 * writing through direct_lines and then calling copy_twins. BitmapTarget holds the WindowBitmap's
 * lock from begin_picture to end_picture, so create() cannot replace the pixels while they are
 * being written.
 */
#include "zorvel/core/picture.h"

#include <algorithm>
#include <cstring>

namespace psx::zorvel {

// A partial macroblock counts as a whole one: 320 x 120 gives 20 columns and 8 rows, and its ratio
// of 2.67 allows doubling. Zero height is ruled out first, since its infinite ratio would pass the
// test.
PictureGeometry PictureGeometry::from_size(int w, int h, bool vzoom) {
  PictureGeometry g;
  g.width = std::max(w, 0);
  g.height = std::max(h, 0);
  g.mbw = (g.width + 15) / 16;
  g.mbh = (g.height + 15) / 16;
  g.line_doubling = vzoom && g.height > 0 && static_cast<double>(g.width) / g.height >= 2.5;
  return g;
}

void pack_bgr(const MacroblockRgb& mb, MacroblockBgr& out) {
  for (int line = 0; line < 16; ++line)
    for (int c = 0; c < 16; ++c) {
      std::uint8_t* p = &out.lines[line][3 * c];
      p[0] = mb.b[line * 16 + c];
      p[1] = mb.g[line * 16 + c];
      p[2] = mb.r[line * 16 + c];
    }
}

void write_macroblock(const MacroblockBgr& mb, const PictureBuffer& target, int mb_x, int mb_y) {
  const int x0 = mb_x * 16;
  // Cuts columns past the right edge: in a buffer 312 pixels wide, macroblock column 19 starts at
  // 304 and keeps 8 of its 16.
  const int columns = std::clamp(target.width - x0, 0, 16);
  if (columns == 0 || target.pixels == nullptr) return;
  const int copies = target.line_doubling ? 2 : 1;
  const auto offset = static_cast<std::size_t>(x0) * static_cast<std::size_t>(target.bytes_per_pixel);
  for (int line = 0; line < 16; ++line) {
    const int picture_row = mb_y * 16 + line;
    for (int copy = 0; copy < copies; ++copy) {
      const int screen_row = picture_row * copies + copy;
      // A bottom-up buffer is mirrored: with 240 rows, screen row 0 is memory row 239.
      const int row = target.order == RowOrder::TopDown ? screen_row : target.rows - 1 - screen_row;
      if (row < 0 || row >= target.rows) continue;
      std::uint8_t* p = target.pixels + static_cast<std::size_t>(row) * target.stride + offset;
      if (target.bytes_per_pixel == 3) {
        std::memcpy(p, mb.lines[line], static_cast<std::size_t>(columns) * 3);
      } else {
        for (int c = 0; c < columns; ++c)
          std::memcpy(p + 4 * c, &mb.lines[line][3 * c], 3);  // the fourth byte stays
      }
    }
  }
}

void write_macroblock(const MacroblockRgb& mb, const PictureBuffer& target, int mb_x, int mb_y) {
  MacroblockBgr bgr;
  pack_bgr(mb, bgr);
  write_macroblock(bgr, target, mb_x, mb_y);
}

DirectLines direct_lines(const PictureBuffer& target, int mb_x, int mb_y) {
  const int copies = target.line_doubling ? 2 : 1;
  const int first_row = mb_y * 16 * copies;  // screen rows of the macroblock
  const int last_row = first_row + 16 * copies - 1;
  if (target.pixels == nullptr || target.bytes_per_pixel != 3 || mb_x < 0 || mb_y < 0 ||
      (mb_x + 1) * 16 > target.width || last_row >= target.rows)
    return {};
  const auto row_stride = static_cast<std::ptrdiff_t>(target.stride);
  const bool top_down = target.order == RowOrder::TopDown;
  const int row = top_down ? first_row : target.rows - 1 - first_row;
  DirectLines d;
  d.first =
      target.pixels + static_cast<std::ptrdiff_t>(row) * row_stride + static_cast<std::ptrdiff_t>(mb_x) * 48;
  // Signed, because moving down the screen in a bottom-up buffer lowers the address. Rows of 960
  // bytes with line doubling give a stride of -1920 and a twin of -960.
  d.stride = (top_down ? row_stride : -row_stride) * copies;
  d.twin = copies == 2 ? d.stride / 2 : 0;
  return d;
}

void copy_twins(const DirectLines& lines) {
  if (lines.twin == 0) return;
  for (int line = 0; line < 16; ++line) {
    std::uint8_t* p = lines.first + line * lines.stride;
    std::memcpy(p + lines.twin, p, 48);
  }
}

void WindowBitmap::create(const PictureGeometry& geometry) {
  std::lock_guard lock(mutex_);
  const bool any = geometry.mbw > 0 || geometry.mbh > 0;
  width_ = any ? geometry.buffer_width() : 256;
  height_ = any ? geometry.buffer_height() : 240;
  line_doubling_ = any && geometry.line_doubling;
  // Clears every byte even when the size is unchanged, and may move the storage, so a
  // PictureBuffer obtained earlier must not be used afterwards.
  pixels_.assign(static_cast<std::size_t>(width_) * 3 * static_cast<std::size_t>(height_), 0);
}

PictureBuffer WindowBitmap::buffer() {
  return {pixels_.data(), width_, height_, stride(), 3, RowOrder::BottomUp, line_doubling_};
}

PictureBuffer BitmapTarget::begin_picture() {
  // Locks before asking for the buffer, so its pointer and size belong together. Each begin needs
  // its end before the next begin, because the mutex is not recursive.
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
