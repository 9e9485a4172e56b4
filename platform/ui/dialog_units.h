// Dialog layouts in dialog units, as the Windows resources give them. The base units come
// from the dialog's font as Windows computes them: horizontal = average width of the 52
// letters A-Z a-z, vertical = the font's height; one horizontal unit is a quarter of the
// first, one vertical unit an eighth of the second, rounded as MulDiv rounds.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

namespace psx::platform::ui {

class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);
  DialogUnits(int base_x, int base_y) : base_x_(base_x), base_y_(base_y) {}

  int base_x() const { return base_x_; }
  int base_y() const { return base_y_; }

  int x(int units) const;  // a horizontal position or width
  int y(int units) const;  // a vertical position or height
  QRect rect(int x, int y, int w, int h) const;
  QSize size(int w, int h) const;

 private:
  int base_x_;
  int base_y_;
};

}  // namespace psx::platform::ui
