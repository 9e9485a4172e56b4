// The main window's measures: the status panes' widths from the status bar's font and the
// seek slider's place in the toolbar.
#pragma once

#include <QRect>

namespace psx::reelix::app {

inline constexpr int kFrameWidth = 332;
inline constexpr int kFrameHeight = 319;
inline constexpr int kMaxFrameHeight = 2000;

struct PaneWidths {
  int minimum0 = 0;  // pane 0 stretches, never below this
  int pane1 = 0;
  int pane2 = 0;
};

// `font_height`: the font's height in pixels (its character width when 0, the absolute
// value when negative). u = (h + 1) / 2; pane 0 at least 10u, panes 1 and 2 5u each.
PaneWidths pane_widths(int font_height, int char_width);

// The slider keeps its left edge and reaches to the toolbar's right end, as tall as the
// toolbar's second separator.
QRect slider_rect(int left, int top, int toolbar_width, int separator_height);

}  // namespace psx::reelix::app
