// The view's arithmetic, kept apart from the widgets: the 4:3-corrected size, the fit of
// the picture into the screen's shape, the overlay rectangles clipped to the screen, and
// where the main window goes for each window size and for full screen.
//
// Rectangles are Qt's (x, y, width, height); screen rectangles are in global coordinates.
// Pure functions, any thread.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace psx::reelix::app {

// The picture's size as it would look at 4:3 (W x H with r = W / H): narrow pictures get
// wider, very wide ones taller, the rest stay.
QSize corrected_size(QSize picture);

// A back surface of the screen's shape that holds the picture, and where the picture
// sits in it (bands above and below, or left and right).
struct SurfaceFit {
  QSize surface;
  QRect picture;
};
SurfaceFit fit_surface(QSize picture, QSize screen);

// The largest rectangle of the picture's shape centred in a screen-sized area at (0, 0).
QRect fit_screen(QSize picture, QSize screen);

// The overlay's source (inside the back surface) and destination (on the screen) for a
// view at `view`: the destination is the part of the view on `screen`, the source the
// part of `picture` that lands there.
struct OverlayRects {
  QRect source;
  QRect destination;
};
OverlayRects clip_overlay(const QRect& picture, const QRect& view, const QRect& screen);

// The size the main window must take (its own size, without the window manager's frame)
// so that the view's client area becomes `client`: the borders around the view stay.
QSize frame_size_for_client(QSize frame, QSize view, QSize client);

// Maximum: the main window's place in the work area. `frame_outer` is its size with the
// window manager's frame, `frame` without it.
struct FramePlacement {
  QPoint position;  // of the outer frame
  QSize size;       // without the window manager's frame
};
FramePlacement maximum_placement(const QRect& work, QSize frame_outer, QSize frame, QSize view,
                                 QSize picture);

// Full screen: the main window's geometry (without the window manager's frame) that puts
// the view, now at `view` on the screen, exactly over `screen`.
QRect full_screen_geometry(const QRect& frame, const QRect& view, const QRect& screen);

}  // namespace psx::reelix::app
