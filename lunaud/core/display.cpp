/*
 * Keeps the picture and the time last drawn in it under one mutex, so that an unchanged time costs
 * no redraw. Public methods take the lock, draw through draw_time_locked, and call picture_changed
 * after releasing it.
 */
#include "lunaud/core/display.h"

#include "lunaud/core/elapsed_time.h"

namespace psx::lunaud {

void Display::draw_time_locked(std::uint32_t seconds) {
  const std::uint32_t m = seconds / 60, s = seconds % 60;
  if (m == last_minutes_ && s == last_seconds_) return;
  if (front_end_)
    front_end_->draw_text(picture_, DisplayPicture::kTimeX, DisplayPicture::kTimeY, format_elapsed(seconds));
  last_minutes_ = m;
  last_seconds_ = s;
}

// Outside the lock: the window may copy the picture from here at once.
void Display::picture_changed() {
  if (front_end_) front_end_->picture_changed();
}

void Display::draw_time(std::uint32_t seconds) {
  std::lock_guard lock(mutex_);
  draw_time_locked(seconds);
}

void Display::draw_view(View view, const ViewSamples& samples, std::uint32_t seconds) {
  // Must come before the lock below: refresh_time takes the same mutex, which is not recursive.
  if (view == View::TimeOnly) {
    refresh_time(seconds);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    switch (view) {
      case View::Levels: draw_level_meters(picture_, samples); break;
      case View::Waveform: draw_waveform(picture_, samples); break;
      case View::Spectrum: draw_spectrum(picture_, samples, table_); break;
      case View::TimeOnly: break;
    }
    draw_time_locked(seconds);
  }
  picture_changed();
}

void Display::clear_and_draw_time(std::uint32_t seconds) {
  {
    std::lock_guard lock(mutex_);
    picture_.clear();
    // seconds % 60 is at most 59, so 60 defeats the unchanged test and the time just erased is
    // drawn again.
    last_seconds_ = 60;
    draw_time_locked(seconds);
  }
  picture_changed();
}

void Display::refresh_time(std::uint32_t seconds) {
  {
    std::lock_guard lock(mutex_);
    // Tested before clearing, since draw_time_locked would skip an unchanged time and leave the
    // picture blank.
    if (seconds / 60 == last_minutes_ && seconds % 60 == last_seconds_) return;
    picture_.clear();
    draw_time_locked(seconds);
  }
  picture_changed();
}

void Display::force_time() {
  std::lock_guard lock(mutex_);
  last_seconds_ = 60;
}

}  // namespace psx::lunaud
