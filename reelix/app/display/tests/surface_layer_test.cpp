/*
 * Checks the back surface by filling it and reading it back as colours, as raw bytes or through a
 * presented picture. Each test first narrows what the display accepts; since creation takes the
 * first accepted entry of a fixed order, a single index forces that entry's format. Several
 * expectations are bytes written out by hand, so the memory layout itself is tested and not just a
 * round trip through the surface's own conversions.
 */
#include "reelix/app/display/surface_layer.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/picture_view.h"

namespace psx::reelix::app {
namespace {

DisplayCapabilities accepting(const std::vector<int>& tries) {
  DisplayCapabilities d;
  d.accepts.fill(false);
  for (int t : tries) d.accepts[static_cast<std::size_t>(t)] = true;
  return d;
}

TEST(BackSurface, TakesTheFirstTryTheDisplayAccepts) {
  struct Case {
    std::vector<int> accepted;
    int chosen;
    bool overlay, yuy2;
    int bits;
  };
  // The lowest accepted index has to win. Entries 7 and 8 have no format of their own, so their 32
  // bits come from the default display_format.
  const Case cases[] = {
      {{0, 1, 2, 3, 4, 5, 6, 7, 8}, 0, true, true, 16},
      {{1, 2, 5, 7}, 1, true, false, 24},
      {{5, 6, 8}, 5, true, false, 16},  // refuses YUY2, takes 5-6-5: an RGB overlay
      {{6}, 6, true, false, 16},
      {{7, 8}, 7, false, false, 32},  // off-screen, in the display's format
      {{8}, 8, false, false, 32},
  };
  for (const Case& c : cases) {
    const auto s = BackSurface::create({320, 240}, accepting(c.accepted));
    ASSERT_TRUE(s.has_value()) << c.chosen;
    EXPECT_EQ(s->chosen_try(), c.chosen);
    EXPECT_EQ(s->overlay(), c.overlay) << c.chosen;
    EXPECT_EQ(s->yuy2(), c.yuy2) << c.chosen;
    EXPECT_EQ(s->format().bits, c.bits) << c.chosen;
  }
  EXPECT_FALSE(BackSurface::create({320, 240}, accepting({})).has_value());

  DisplayCapabilities sixteen = accepting({8});
  sixteen.display_format = {false, 16, 0xF800, 0x07E0, 0x001F};
  EXPECT_EQ(BackSurface::create({320, 240}, sixteen)->format(), sixteen.display_format);
}

TEST(BackSurface, StartsBlackInItsOwnFormat) {
  const auto yuy2 = BackSurface::create({6, 3}, accepting({0}));
  // Black is the word 0x8000 stored low byte first: luma 0, then neutral chroma 0x80. Chroma left
  // at 0 would show as green.
  for (std::size_t i = 0; i < yuy2->bits().size(); i += 2) {
    ASSERT_EQ(yuy2->bits()[i], 0x00);
    ASSERT_EQ(yuy2->bits()[i + 1], 0x80);
  }
  EXPECT_EQ(yuy2->pixel(5, 2), qRgb(0, 0, 0));
  const auto rgb = BackSurface::create({5, 3}, accepting({1}));
  EXPECT_EQ(rgb->pitch(), 16u);  // 15 bytes padded to whole words
  for (std::uint8_t b : rgb->bits()) ASSERT_EQ(b, 0);
}

TEST(BackSurface, StoresColoursInEachRgbFormat) {
  // Full and empty channels survive even 5-6-5: a five-bit 31 has to widen back to 255, where a
  // plain shift by three would give 248.
  const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255),
                          qRgb(0, 0, 0)};
  QImage picture(5, 1, QImage::Format_RGB32);
  for (int x = 0; x < 5; ++x) picture.setPixel(x, 0, colours[x]);
  for (int t = 1; t <= 8; ++t) {
    auto s = BackSurface::create({5, 1}, accepting({t}));
    s->stretch_rgb(picture, QRect(0, 0, 5, 1));
    for (int x = 0; x < 5; ++x) EXPECT_EQ(s->pixel(x, 0), colours[x]) << "try " << t << " pixel " << x;
  }
  // The masks decide where red goes in memory.
  auto rgb = BackSurface::create({5, 1}, accepting({1}));
  auto bgr = BackSurface::create({5, 1}, accepting({4}));
  rgb->stretch_rgb(picture, QRect(0, 0, 5, 1));
  bgr->stretch_rgb(picture, QRect(0, 0, 5, 1));
  EXPECT_EQ(std::vector<std::uint8_t>(rgb->bits().begin(), rgb->bits().begin() + 3),
            (std::vector<std::uint8_t>{0, 0, 255}));
  EXPECT_EQ(std::vector<std::uint8_t>(bgr->bits().begin(), bgr->bits().begin() + 4),
            (std::vector<std::uint8_t>{255, 0, 0, 0}));
  // 5-6-5 keeps the top bits of each channel.
  auto s565 = BackSurface::create({1, 1}, accepting({5}));
  QImage grey(1, 1, QImage::Format_RGB32);
  // 0x87 is 135: five bits keep 16, which widens to 0x84, and six bits keep 33, which widens to
  // 0x86.
  grey.setPixel(0, 0, qRgb(0x87, 0x87, 0x87));
  s565->stretch_rgb(grey, QRect(0, 0, 1, 1));
  EXPECT_EQ(s565->pixel(0, 0), qRgb(0x84, 0x86, 0x84));
}

TEST(BackSurface, CopiesYuy2RowsIntoThePictureOnWholePixelPairs) {
  // Two rows of a 4-pixel-wide packed buffer (row stride 16 bytes, 8 of them used); the
  // picture is its right 2 pixels.
  std::vector<std::uint8_t> buffer(32, 0xEE);
  const std::uint8_t row0[] = {10, 100, 11, 200, 20, 110, 21, 210};
  const std::uint8_t row1[] = {30, 120, 31, 220, 40, 130, 41, 230};
  std::copy(std::begin(row0), std::end(row0), buffer.begin());
  std::copy(std::begin(row1), std::end(row1), buffer.begin() + 16);
  // Skipping 2 pixels starts at byte 4 of each buffer row, the pair 20, 110, 21, 210. Column 3
  // rounds down to 2, which is byte 4 of the surface row. The 0xEE filler would betray a copy from
  // beyond the 8 used bytes.
  auto s = BackSurface::create({8, 4}, accepting({0}));
  // The picture at an odd column: it starts one pixel to the left, on the pair.
  s->copy_yuy2(buffer, 16, 2, 2, 2, QRect(3, 1, 2, 2));
  // Here x counts bytes, not pixels: bytes 4 to 7 are columns 2 and 3.
  const auto at = [&](int x, int y) {
    return s->bits()[static_cast<std::size_t>(y) * s->pitch() + static_cast<std::size_t>(x)];
  };
  EXPECT_EQ(at(4, 1), 20);
  EXPECT_EQ(at(5, 1), 110);
  EXPECT_EQ(at(7, 1), 210);
  EXPECT_EQ(at(4, 2), 40);
  EXPECT_EQ(at(8, 2), 0x00);  // the next pair stays black
  EXPECT_EQ(at(9, 2), 0x80);
  EXPECT_EQ(at(4, 3), 0x00);
  // The second pixel of the pair: its own luma 21 with the shared chroma.
  EXPECT_EQ(s->pixel(3, 1), platform::ui::yuv_to_rgb(21, 110, 210));
}

TEST(BackSurface, PresentsStretchedAndOnlyThroughTheColourKey) {
  auto s = BackSurface::create({2, 2}, accepting({2}));
  QImage picture(2, 2, QImage::Format_RGB32);
  picture.setPixel(0, 0, qRgb(10, 20, 30));
  picture.setPixel(1, 0, qRgb(40, 50, 60));
  picture.setPixel(0, 1, qRgb(70, 80, 90));
  picture.setPixel(1, 1, qRgb(100, 110, 120));
  s->stretch_rgb(picture, s->rect());

  QImage target(6, 6, QImage::Format_RGB32);
  target.fill(kColourKey);
  target.setPixel(2, 2, qRgb(1, 2, 3));  // something drawn over the view
  // 2 x 2 onto 4 x 4 at (1, 1): target columns 1 and 2 show source column 0, columns 3 and 4 show
  // source column 1, and rows go likewise.
  s->present(target, s->rect(), QRect(1, 1, 4, 4), kColourKey);
  EXPECT_EQ(target.pixel(1, 1), picture.pixel(0, 0));
  EXPECT_EQ(target.pixel(2, 1), picture.pixel(0, 0));  // 2 x 2 blocks
  EXPECT_EQ(target.pixel(3, 1), picture.pixel(1, 0));
  EXPECT_EQ(target.pixel(4, 4), picture.pixel(1, 1));
  EXPECT_EQ(target.pixel(2, 2), qRgb(1, 2, 3));  // not the key: kept
  EXPECT_EQ(target.pixel(0, 0), kColourKey);     // outside the destination
  EXPECT_EQ(target.pixel(5, 5), kColourKey);

  // Without a key everything in the destination changes; a source outside the surface
  // changes nothing.
  s->present(target, s->rect(), QRect(0, 0, 6, 6));
  EXPECT_EQ(target.pixel(2, 2), picture.pixel(0, 0));
  QImage untouched = target.copy();
  // Columns 1 and 2 of a surface only 2 wide: the source sticks out by one column, and the whole
  // call is dropped, not just the part outside.
  s->present(target, QRect(1, 0, 2, 2), QRect(0, 0, 6, 6));
  EXPECT_EQ(target, untouched);
}

}  // namespace
}  // namespace psx::reelix::app
