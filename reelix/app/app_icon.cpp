/*
 * Paints the program's icon and the small toolbar pictures with QPainter, so no image files are
 * needed. A command number goes through one switch that draws black shapes on a transparent
 * square, and a number without a picture ends as an empty icon. Shapes are placed by pixel
 * coordinates from 0 to 10.
 */
#include "reelix/app/app_icon.h"

#include <QPainter>
#include <QPixmap>
#include <QPolygon>

#include "reelix/app/commands.h"

namespace psx::reelix::app {
namespace {

// A one-pixel outline covers one pixel more than the given width, so a rectangle of width 10 at 0
// fills all 11.
constexpr int kImage = 11;

QPixmap blank(int size) {
  QPixmap p(size, size);
  // A new pixmap's content is undefined until it is filled.
  p.fill(Qt::transparent);
  return p;
}

// The tip is at x1 when pointing right and at x0 when pointing left, so x0 must be the smaller in
// both cases.
void triangle(QPainter& g, int x0, int x1, bool right) {
  QPolygon t;
  if (right) {
    t << QPoint(x0, 1) << QPoint(x1, 5) << QPoint(x0, 9);
  } else {
    t << QPoint(x1, 1) << QPoint(x0, 5) << QPoint(x1, 9);
  }
  g.drawPolygon(t);
}

// A frame with `n` rows of little squares inside: the window sizes.
void size_box(QPainter& g, int n) {
  g.setBrush(Qt::NoBrush);
  g.drawRect(0, 0, 10, 10);
  // The squares stand in one row along the bottom edge, inside the frame: n = 3 gives cells of 3
  // pixels, 2 gives 4, and 1 a single cell of 9 that fills it.
  const int cell = 9 / n;
  g.setBrush(Qt::black);
  for (int i = 0; i < n; ++i) g.drawRect(1 + i * cell, 10 - cell, cell - 1, cell - 1);
}

QPixmap draw(int command) {
  QPixmap p = blank(kImage);
  QPainter g(&p);
  g.setPen(Qt::black);
  g.setBrush(Qt::black);
  switch (command) {
    case cmd::kPrevious:
      g.drawRect(1, 1, 1, 8);
      triangle(g, 3, 9, false);
      break;
    case cmd::kPlay: triangle(g, 2, 9, true); break;
    case cmd::kPause:
      g.drawRect(2, 1, 2, 8);
      g.drawRect(6, 1, 2, 8);
      break;
    case cmd::kStop: g.drawRect(1, 1, 8, 8); break;
    case cmd::kNext:
      triangle(g, 1, 7, true);
      g.drawRect(8, 1, 1, 8);
      break;
    case cmd::kNormal: size_box(g, 3); break;
    case cmd::kDouble: size_box(g, 2); break;
    case cmd::kTriple: size_box(g, 1); break;
    case cmd::kAspect:
      g.setBrush(Qt::NoBrush);
      g.drawRect(0, 2, 10, 7);
      g.drawLine(3, 4, 3, 7);
      g.drawLine(6, 4, 8, 4);
      g.drawLine(8, 4, 8, 7);
      g.drawLine(6, 7, 8, 7);
      break;
    case cmd::kFullScreen:
      g.setBrush(Qt::NoBrush);
      g.drawRect(0, 0, 10, 10);
      g.drawLine(2, 2, 4, 2);
      g.drawLine(2, 2, 2, 4);
      g.drawLine(8, 8, 6, 8);
      g.drawLine(8, 8, 8, 6);
      g.drawLine(2, 2, 8, 8);
      break;
    // The null pixmap is how toolbar_icon() learns that the command has no picture.
    default: return {};
  }
  return p;
}

}  // namespace

QIcon app_icon() {
  QPixmap p = blank(32);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(QPen(QColor(40, 40, 40), 2));
  g.setBrush(QColor(60, 90, 170));
  g.drawRoundedRect(2, 5, 28, 22, 4, 4);
  g.setPen(Qt::NoPen);
  g.setBrush(Qt::white);
  g.drawPolygon(QPolygon({QPoint(12, 10), QPoint(22, 16), QPoint(12, 22)}));
  return QIcon(p);
}

QIcon toolbar_icon(int command) {
  const QPixmap p = draw(command);
  return p.isNull() ? QIcon() : QIcon(p);
}

}  // namespace psx::reelix::app
