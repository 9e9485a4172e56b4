/*
 * Converts dialog units to pixels from two base sizes measured once from a font.
 */
#include "platform/ui/dialog_units.h"

#include <QFontMetrics>

#include <cstdint>

namespace psx::platform::ui {
namespace {

// a * b / c rounded half away from zero, as MulDiv.
int mul_div(int a, int b, int c) {
  // The product is widened to 64 bits before it can overflow.
  const std::int64_t product = static_cast<std::int64_t>(a) * b;
  const std::int64_t half = c / 2;
  // Division truncates, so half is added away from zero: 42 / 4 gives 11 and -42 / 4 gives -11.
  const std::int64_t q = product >= 0 ? (product + half) / c : (product - half) / c;
  return static_cast<int>(q);
}

}  // namespace

DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const int letters =
      metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Halves with rounding up: 338 pixels give 13, then 14 / 2 = 7.
  base_x_ = (letters / 26 + 1) / 2;
  base_y_ = metrics.height();
}

int DialogUnits::x(int units) const { return mul_div(units, base_x_, 4); }
int DialogUnits::y(int units) const { return mul_div(units, base_y_, 8); }
QRect DialogUnits::rect(int x_units, int y_units, int w, int h) const {
  return {x(x_units), y(y_units), x(w), y(h)};
}
QSize DialogUnits::size(int w, int h) const { return {x(w), y(h)}; }

}  // namespace psx::platform::ui
