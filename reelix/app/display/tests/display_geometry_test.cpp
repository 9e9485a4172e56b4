#include "reelix/app/display/display_geometry.h"

#include <gtest/gtest.h>

namespace psx::reelix::app {
namespace {

TEST(CorrectedSize, NarrowGetWiderVeryWideGetTallerTheRestStay) {
  struct Case {
    QSize picture, corrected;
  };
  const Case cases[] = {
      {{320, 224}, {320, 224}},                            // r = 1.4286, not above 1.43
      {{320, 240}, {320, 240}}, {{256, 240}, {319, 240}},  // 240 x 1.333, truncated
      {{640, 240}, {640, 480}}, {{368, 240}, {368, 276}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(corrected_size(c.picture), c.corrected) << c.picture.width() << "x" << c.picture.height();
}

TEST(FitSurface, TakesTheScreensShapeWithThePictureCentred) {
  // Wider than the screen: bands above and below.
  SurfaceFit wide = fit_surface({320, 224}, {1024, 768});
  EXPECT_EQ(wide.surface, QSize(320, 240));
  EXPECT_EQ(wide.picture, QRect(0, 8, 320, 224));  // rows 8 .. 232
  // Narrower: bands left and right.
  SurfaceFit narrow = fit_surface({256, 240}, {1024, 768});
  EXPECT_EQ(narrow.surface, QSize(320, 240));
  EXPECT_EQ(narrow.picture, QRect(32, 0, 256, 240));
  // The screen's own shape fills it.
  EXPECT_EQ(fit_surface({320, 240}, {1024, 768}).picture, QRect(0, 0, 320, 240));
}

TEST(FitScreen, KeepsThePicturesShapeInsideTheScreen) {
  EXPECT_EQ(fit_screen({320, 224}, {1024, 768}), QRect(0, 26, 1024, 716));
  EXPECT_EQ(fit_screen({256, 240}, {1024, 768}), QRect(102, 0, 819, 768));
  EXPECT_EQ(fit_screen({640, 480}, {1024, 768}), QRect(0, 0, 1024, 768));
}

TEST(ClipOverlay, KeepsTheOverlayOnTheScreenAtTheSameScale) {
  const QRect screen(0, 0, 1024, 768);
  const QRect picture(0, 8, 320, 224);
  struct Case {
    const char* what;
    QRect view, source, destination;
  };
  const Case cases[] = {
      {"inside", {100, 50, 640, 448}, picture, {100, 50, 640, 448}},
      // 100 of 640 pixels off the left: the source loses its left 50 of 320.
      {"left part off", {-100, 50, 640, 448}, {50, 8, 270, 224}, {0, 50, 540, 448}},
      {"top part off", {100, -224, 640, 448}, {0, 120, 320, 112}, {100, 0, 640, 224}},
      {"right and bottom off", {800, 600, 640, 448}, {0, 8, 112, 84}, {800, 600, 224, 168}},
      {"wholly off", {1100, 50, 640, 448}, {}, {}},
  };
  for (const Case& c : cases) {
    const OverlayRects r = clip_overlay(picture, c.view, screen);
    EXPECT_EQ(r.destination, c.destination) << c.what;
    EXPECT_EQ(r.source, c.source) << c.what;
    EXPECT_TRUE(screen.contains(r.destination) || r.destination.isEmpty()) << c.what;
  }
}

TEST(WindowSizes, TheBordersAroundTheViewStay) {
  // 30 x 86 of menus, bars and borders around a 300 x 200 view.
  EXPECT_EQ(frame_size_for_client({330, 286}, {300, 200}, {640, 480}), QSize(670, 566));
}

TEST(WindowSizes, MaximumFillsOneSideOfTheWorkAreaAndCentresTheOther) {
  const QRect work(0, 0, 1024, 738);
  const QSize outer(340, 300);  // 20 x 60 around the view, of which 10 x 20 the window manager's
  const QSize frame(330, 280);
  const QSize view(320, 240);
  // 320 x 224 is narrower than the 1004 x 678 the work area leaves: full height.
  const FramePlacement tall = maximum_placement(work, outer, frame, view, {320, 224});
  EXPECT_EQ(tall.size, QSize(10 + 968, 40 + 678));
  EXPECT_EQ(tall.position, QPoint((1024 - 968 - 20) / 2, 0));
  // 640 x 240 is wider: full width, centred vertically.
  const FramePlacement wide = maximum_placement(work, outer, frame, view, {640, 240});
  EXPECT_EQ(wide.size, QSize(10 + 1004, 40 + 376));
  EXPECT_EQ(wide.position, QPoint(0, (738 - 376 - 60) / 2));
  // A work area that does not start at the origin.
  const FramePlacement moved = maximum_placement(work.translated(0, 30), outer, frame, view, {320, 224});
  EXPECT_EQ(moved.position, tall.position + QPoint(0, 30));
}

TEST(FullScreen, PutsTheViewExactlyOverTheScreen) {
  const QRect screen(0, 0, 1024, 768);
  const QRect frames[] = {{100, 80, 400, 360}, {-30, 500, 700, 300}};
  const QPoint view_offsets[] = {{10, 50}, {0, 0}, {4, 71}};
  for (const QRect& frame : frames) {
    for (const QPoint& offset : view_offsets) {
      const QRect view(frame.topLeft() + offset, QSize(320, 240));
      const QRect placed = full_screen_geometry(frame, view, screen);
      EXPECT_EQ(QRect(placed.topLeft() + offset, view.size() + (placed.size() - frame.size())), screen);
    }
  }
}

}  // namespace
}  // namespace psx::reelix::app
