#include "lunaud/app/time_text.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>

#include "platform/ui/fonts.h"

namespace psx::lunaud::app {

namespace {
constexpr Bgr kWhite{255, 255, 255};
}  // namespace

TimeTextPainter::TimeTextPainter() : font_(platform::ui::font_for_pixels("Helv", 32, 400, true)) {
  font_.setStyleStrategy(QFont::NoAntialias);
  font_.setStyleHint(QFont::TypeWriter);
  const QFontMetrics metrics(font_);
  ascent_ = metrics.ascent();
  height_ = metrics.height();
  char_width_ = metrics.horizontalAdvance(QLatin1Char('0'));
}

void TimeTextPainter::draw(DisplayPicture& picture, int x, int y, std::string_view text) const {
  const int width = char_width_ * static_cast<int>(text.size());
  const int left = std::max(x, 0), right = std::min(x + width, DisplayPicture::kWidth);
  const int top = std::max(y, 0), bottom = std::min(y + height_, DisplayPicture::kHeight);
  if (left >= right || top >= bottom) return;

  // Drawn top-down into a cell of its own, then copied into the bottom-up rows.
  QImage cell(width, height_, QImage::Format_RGB32);
  cell.fill(Qt::black);
  {
    QPainter painter(&cell);
    painter.setFont(font_);
    painter.setPen(Qt::white);
    painter.drawText(0, ascent_, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  }
  for (int row = top; row < bottom; ++row) {
    const auto* from = reinterpret_cast<const QRgb*>(cell.constScanLine(row - y));
    const int bottom_up = DisplayPicture::kHeight - 1 - row;
    for (int column = left; column < right; ++column) {
      // Some font setups smooth glyphs whatever the font asks: every pixel ends up white or black.
      picture.set(column, bottom_up, qGray(from[column - x]) >= 128 ? kWhite : kBlack);
    }
  }
}

}  // namespace psx::lunaud::app
