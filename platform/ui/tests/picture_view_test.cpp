/*
 * Paints a PictureView off screen and compares the result pixel by pixel with known colours.
 * store() lays one small picture out in a chosen memory layout, shown_by() sizes the view and
 * grabs what it paints, and expect_scaled() traces each shown pixel back to its source pixel. The
 * view gets its buffer through a callback that runs during painting, so a test can change the
 * buffer, the target or the availability of a picture and simply grab again.
 */
#include "platform/ui/picture_view.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <vector>

namespace psx::platform::ui {
namespace {

// A 3 x 2 picture (odd width, so 24-bit rows need padding), top row first.
const QRgb kPicture[2][3] = {{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)},
                             {qRgb(10, 20, 30), qRgb(255, 255, 255), qRgb(0, 0, 0)}};

// The buffer points into bytes, so the two belong together. Moving a Stored keeps the vector's
// memory and the pointer valid; a copy's buffer would still point at the original's bytes.
struct Stored {
  std::vector<std::uint8_t> bytes;
  PictureBuffer buffer;
};

// Lays kPicture out in memory as `layout` stores it.
Stored store(PixelLayout layout) {
  const int w = 3, h = 2;
  const bool bottom_up = layout == PixelLayout::Bgrx32BottomUp || layout == PixelLayout::Bgr24BottomUp;
  const int bpp = layout == PixelLayout::Bgr24BottomUp || layout == PixelLayout::Bgr24TopDown ? 3 : 4;
  // BMP rows are aligned to four bytes, so both depths come to 12 here: 3 * 3 = 9 plus 3 bytes of
  // padding, or 3 * 4 without padding.
  const std::ptrdiff_t stride = bmp_stride(w, bpp);
  Stored s;
  s.bytes.assign(static_cast<std::size_t>(stride * h), 0xEE);  // padding and x bytes are noise
  for (int y = 0; y < h; ++y) {
    // In a bottom-up layout picture row 0 goes to memory row 1 and row 1 to memory row 0. The
    // stride stays positive either way; only the layout value tells the view about the order.
    std::uint8_t* row = s.bytes.data() + (bottom_up ? h - 1 - y : y) * stride;
    for (int x = 0; x < w; ++x) {
      const QRgb c = kPicture[y][x];
      row[x * bpp + 0] = static_cast<std::uint8_t>(qBlue(c));
      row[x * bpp + 1] = static_cast<std::uint8_t>(qGreen(c));
      row[x * bpp + 2] = static_cast<std::uint8_t>(qRed(c));
    }
  }
  s.buffer = {s.bytes.data(), stride, layout, w, h};
  return s;
}

// Integer division finds the source pixel: at scale 2, shown columns 0 and 1 come from column 0,
// and 2 and 3 from column 1. The assertion leaves this function at the first mismatch, so a wrong
// picture reports one pixel, not all of them.
void expect_scaled(const QImage& shown, int scale, const std::function<QRgb(int x, int y)>& expected) {
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      ASSERT_EQ(QColor(shown.pixel(x, y)), QColor(expected(x / scale, y / scale))) << "at " << x << "," << y;
}

// grab() paints before it returns, so the source callback has run by then. The conversion drops
// alpha and gives the tests one pixel format.
QImage shown_by(PictureView& view, int w, int h) {
  view.resize(w, h);
  return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(PictureView, ShowsEachRgbLayoutPixelForPixelAtOneAndTwoTimes) {
  for (const PixelLayout layout : {PixelLayout::Bgrx32BottomUp, PixelLayout::Bgr24BottomUp,
                                   PixelLayout::Bgrx32TopDown, PixelLayout::Bgr24TopDown}) {
    SCOPED_TRACE(static_cast<int>(layout));
    // Declared before the view, so the bytes outlive the callback that refers to them.
    const Stored s = store(layout);
    PictureView view;
    view.set_source([&](const PicturePainter& paint) { paint(s.buffer); });
    const auto expected = [](int x, int y) { return kPicture[y][x]; };
    expect_scaled(shown_by(view, 3, 2), 1, expected);
    expect_scaled(shown_by(view, 6, 4), 2, expected);  // nearest: 2 x 2 blocks, no blending
  }
}

TEST(PictureView, ShowsYuy2ThroughBt601) {
  // Two pixel pairs per row: grey levels, then a red and a blue pair.
  const std::uint8_t bytes[] = {0,  128, 255, 128, 100, 128, 50, 128,   // row 0
                                76, 85,  76,  255, 29,  255, 29, 107};  // row 1
  // Every four bytes are Y, U, Y, V: two pixels with their own brightness sharing one colour. A
  // row of 4 pixels thus takes 8 bytes, which is the stride.
  const PictureBuffer buffer{bytes, 8, PixelLayout::Yuy2, 4, 2};
  PictureView view;
  view.set_source([&](const PicturePainter& paint) { paint(buffer); });
  const QRgb expected[2][4] = {{qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(100, 100, 100), qRgb(50, 50, 50)},
                               {qRgb(254, 0, 0), qRgb(254, 0, 0), qRgb(0, 0, 254), qRgb(0, 0, 254)}};
  expect_scaled(shown_by(view, 8, 4), 2, [&](int x, int y) { return expected[y][x]; });
}

TEST(PictureView, Bt601ConversionRoundsAndClamps) {
  struct Case {
    int y, u, v;
    QRgb rgb;
  };
  // The formula is the full-range one, with U and V centred on 128. For 76, 85, 255 red is 76 +
  // 1.402 * 127 = 254.05 -> 254. For 255, 255, 255 red and blue exceed the range and are cut to
  // 255, while green is 120.6 -> 121.
  const Case cases[] = {
      {0, 128, 128, qRgb(0, 0, 0)},   {255, 128, 128, qRgb(255, 255, 255)}, {76, 85, 255, qRgb(254, 0, 0)},
      {150, 44, 21, qRgb(0, 255, 1)}, {255, 255, 255, qRgb(255, 121, 255)}, {0, 0, 0, qRgb(0, 135, 0)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QColor(yuv_to_rgb(c.y, c.u, c.v)), QColor(c.rgb)) << c.y << " " << c.u << " " << c.v;
}

TEST(PictureView, ReadsTheBufferOnlyWhilePaintingUnderTheOwnersLock) {
  Stored s = store(PixelLayout::Bgrx32TopDown);
  std::mutex owner_lock;
  bool locked_while_reading = false;
  bool have_picture = true;
  PictureView view;
  view.set_source([&](const PicturePainter& paint) {
    std::lock_guard lock(owner_lock);
    // Returning without calling paint is how a source says that it has no picture.
    if (!have_picture) return;
    paint(s.buffer);
    locked_while_reading = !owner_lock.try_lock();
  });
  shown_by(view, 3, 2);
  EXPECT_TRUE(locked_while_reading);

  // The view keeps no copy: a change in the owner's buffer shows at the next paint, and no
  // picture leaves the view black.
  s.bytes[0] = 0x7F;  // blue of the top-left pixel
  // The top-left pixel was pure red, so only its blue part differs after the change.
  EXPECT_EQ(QColor(shown_by(view, 3, 2).pixel(0, 0)), QColor(qRgb(255, 0, 0x7F)));
  have_picture = false;
  EXPECT_EQ(QColor(shown_by(view, 3, 2).pixel(0, 0)), QColor(Qt::black));
}

TEST(PictureView, DrawsIntoItsTargetAndLeavesTheRestBlack) {
  const Stored s = store(PixelLayout::Bgr24BottomUp);
  PictureView view;
  view.set_source([&](const PicturePainter& paint) { paint(s.buffer); });
  // The target has the picture's own size and covers columns 2 to 4 and rows 1 to 2 of the 6 x 4
  // view. The checks take its first and last pixel, then two opposite corners of the view outside
  // it.
  view.set_target(QRect(2, 1, 3, 2));
  const QImage shown = shown_by(view, 6, 4);
  EXPECT_EQ(QColor(shown.pixel(2, 1)), QColor(kPicture[0][0]));
  EXPECT_EQ(QColor(shown.pixel(4, 2)), QColor(kPicture[1][2]));
  EXPECT_EQ(QColor(shown.pixel(0, 0)), QColor(Qt::black));
  EXPECT_EQ(QColor(shown.pixel(5, 3)), QColor(Qt::black));
}

}  // namespace
}  // namespace psx::platform::ui
