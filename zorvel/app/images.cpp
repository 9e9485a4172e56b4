/*
 * Draws the toolbar images and the window icon with QPainter on transparent pixmaps, so no image
 * files are loaded.
 */
#include "zorvel/app/images.h"

#include <QPainter>
#include <QPolygon>

namespace psx::zorvel::app {

namespace {
const QColor kInk(16, 16, 16);
}

QPixmap button_image(ButtonImage image) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  // Without a pen a rectangle covers exactly its given size: drawRect(3, 3, 10, 10) fills pixels 3
  // to 12, and an outline would add one more.
  p.setPen(Qt::NoPen);
  p.setBrush(kInk);
  switch (image) {
    case ButtonImage::Play: p.drawPolygon(QPolygon({QPoint(4, 2), QPoint(13, 8), QPoint(4, 14)})); break;
    case ButtonImage::Stop: p.drawRect(3, 3, 10, 10); break;
    case ButtonImage::Pause:
      p.drawRect(3, 3, 4, 10);
      p.drawRect(9, 3, 4, 10);
      break;
  }
  return pixmap;
}

QIcon program_icon() {
  QIcon icon;
  for (const int size : {16, 32, 48}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // One unit of a 16-unit grid. At size 48 it is 3 pixels, which makes the frame 45 x 36 pixels
    // with its corner at (1.5, 6).
    const double u = size / 16.0;
    // A film frame with a play mark.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 60, 110));
    p.drawRoundedRect(QRectF(0.5 * u, 2 * u, 15 * u, 12 * u), 2 * u, 2 * u);
    p.setBrush(QColor(240, 200, 60));
    p.drawPolygon(QPolygonF({QPointF(6 * u, 5 * u), QPointF(11.5 * u, 8 * u), QPointF(6 * u, 11 * u)}));
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace psx::zorvel::app
