// The time text drawn into the core's picture: the window's fixed-pitch font of height 32,
// white on an opaque black cell, without smoothing (the picture holds pure colours only).
//
// Threads: made on the UI thread (the font database); draw() then runs on whichever thread
// the core draws from, under the display's lock, and touches only the picture and its own
// immutable state.
#pragma once

#include <QFont>

#include <string_view>

#include "lunaud/core/display_picture.h"

namespace psx::lunaud::app {

class TimeTextPainter {
 public:
  TimeTextPainter();

  const QFont& font() const { return font_; }
  // `text` with its cell's top-left corner at (x, y), y counted down from the top.
  void draw(DisplayPicture& picture, int x, int y, std::string_view text) const;

 private:
  QFont font_;
  int ascent_ = 0;
  int height_ = 0;
  int char_width_ = 0;
};

}  // namespace psx::lunaud::app
