/*
 * Computes pixel measures with integers alone and touches no widget.
 */
#include "reelix/app/frame_layout.h"

#include <algorithm>
#include <cstdlib>

namespace psx::reelix::app {

PaneWidths pane_widths(int font_height, int char_width) {
  int h = font_height != 0 ? font_height : char_width;
  h = std::abs(h);
  // Odd heights round up: 13 gives 7, while -12 gives 6 and panes of 60, 30 and 30.
  const int u = (h + 1) / 2;
  return {10 * u, 5 * u, 5 * u};
}

QRect slider_rect(int left, int top, int toolbar_width, int separator_height) {
  return {left, top, std::max(0, toolbar_width - left), separator_height};
}

}  // namespace psx::reelix::app
