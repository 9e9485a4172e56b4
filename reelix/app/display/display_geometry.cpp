/*
 * Works out where the picture, the overlay and the main window go, in whole pixels. The fitting
 * functions first compare two shapes, then keep one side at full length, derive the other through
 * scale and centre by halving what is left over. The window functions shift or grow the frame by
 * the difference between the view now and the view wanted, so borders and menus need no measuring
 * of their own.
 */
#include "reelix/app/display/display_geometry.h"

#include <algorithm>
#include <cstdint>

namespace psx::reelix::app {
namespace {

// a.w / a.h > b.w / b.h, exactly.
bool wider(QSize a, QSize b) {
  // Cross-multiplying in 64 bits avoids rounding; equal shapes give false and take the
  // left-and-right branch with no bands.
  return static_cast<std::int64_t>(a.width()) * b.height() >
         static_cast<std::int64_t>(b.width()) * a.height();
}

// Multiplies before dividing, in 64 bits, so the product cannot overflow an int; the result is cut
// toward zero. A zero denominator gives 0, so empty sizes do not divide by zero.
int scale(int value, int numerator, int denominator) {
  return denominator == 0 ? 0 : static_cast<int>(static_cast<std::int64_t>(value) * numerator / denominator);
}

}  // namespace

QSize corrected_size(QSize picture) {
  const int w = picture.width();
  const int h = picture.height();
  if (w <= 0 || h <= 0) return picture;
  const double r = static_cast<double>(w) / h;
  // 256 x 224 has r = 1.14 and becomes 298 x 224; 640 x 400 has r = 1.6 and becomes 640 x 480; 320
  // x 224, at 1.428, stays.
  if (r < 1.23) return {static_cast<int>(h * 1.333), h};
  if (r > 1.43) return {w, static_cast<int>(w * 0.75)};
  return picture;
}

SurfaceFit fit_surface(QSize picture, QSize screen) {
  const int w = picture.width();
  const int h = picture.height();
  if (wider(picture, screen)) {
    const int hs = scale(w, screen.height(), screen.width());
    return {{w, hs}, QRect(0, (hs - h) / 2, w, h)};
  }
  // 320 x 224 on a 1920 x 1080 screen gives ws = 398, with the picture starting at x = 39.
  const int ws = scale(h, screen.width(), screen.height());
  return {{ws, h}, QRect((ws - w) / 2, 0, w, h)};
}

QRect fit_screen(QSize picture, QSize screen) {
  if (wider(picture, screen)) {
    const int height = scale(screen.width(), picture.height(), picture.width());
    return {0, (screen.height() - height) / 2, screen.width(), height};
  }
  const int width = scale(screen.height(), picture.width(), picture.height());
  return {(screen.width() - width) / 2, 0, width, screen.height()};
}

OverlayRects clip_overlay(const QRect& picture, const QRect& view, const QRect& screen) {
  const QRect destination = view.intersected(screen);
  if (destination.isEmpty() || view.isEmpty()) return {{}, {}};
  // Each clipped edge of the view takes its share of the picture with it, so what is left
  // on the screen shows at the same scale as the whole would.
  const auto left = [&](int x) { return picture.x() + scale(picture.width(), x - view.x(), view.width()); };
  const auto top = [&](int y) { return picture.y() + scale(picture.height(), y - view.y(), view.height()); };
  // Both edges are mapped and the width is their difference. With a picture 320 wide at x = 0, a
  // view 400 wide at x = -100 and the screen starting at 0, the source runs from 80 to 320.
  const int x0 = left(destination.x());
  const int x1 = left(destination.x() + destination.width());
  const int y0 = top(destination.y());
  const int y1 = top(destination.y() + destination.height());
  return {QRect(x0, y0, x1 - x0, y1 - y0), destination};
}

QSize frame_size_for_client(QSize frame, QSize view, QSize client) { return frame - view + client; }

FramePlacement maximum_placement(const QRect& work, QSize frame_outer, QSize frame, QSize view,
                                 QSize picture) {
  const QSize around = frame_outer - view;  // everything of the window that is not the view
  // The borders are taken off first, because only the view has to match the picture's shape; they
  // are added back when centring.
  const QSize area = work.size() - around;
  QSize client;
  QPoint position;
  if (wider(picture, area)) {
    client = {area.width(), scale(area.width(), picture.height(), picture.width())};
    position = {work.x(), work.y() + (work.height() - (client.height() + around.height())) / 2};
  } else {
    client = {scale(area.height(), picture.width(), picture.height()), area.height()};
    position = {work.x() + (work.width() - (client.width() + around.width())) / 2, work.y()};
  }
  return {position, frame_size_for_client(frame, view, client)};
}

// A frame at (100, 100) whose view is at (110, 150) moves to (-10, -50) for a screen at (0, 0), so
// its borders lie off the screen.
QRect full_screen_geometry(const QRect& frame, const QRect& view, const QRect& screen) {
  return {frame.x() - (view.x() - screen.x()), frame.y() - (view.y() - screen.y()),
          frame.width() + screen.width() - view.width(), frame.height() + screen.height() - view.height()};
}

}  // namespace psx::reelix::app
