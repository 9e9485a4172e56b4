// The picture with its time text and views, drawn by the playback thread while it waits
// and by the window thread (stop, seek bar dragging). One lock serialises every drawing
// and every read of the picture, so a view and the time never mix. The window is told of a
// new picture only after the lock is released, and copies it through with_picture().
#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>

#include "lunaud/core/display_picture.h"
#include "lunaud/core/front_end.h"
#include "lunaud/core/views.h"

namespace psx::lunaud {

class Display {
 public:
  // `front_end` may be null (nothing is drawn as text or shown); it must outlive the Display.
  explicit Display(FrontEnd* front_end) : front_end_(front_end) {}

  // Draws the time when it differs from the one drawn last.
  void draw_time(std::uint32_t seconds);
  // The view's routine, then the time, then the window is told. TimeOnly is refresh_time.
  void draw_view(View view, const ViewSamples& samples, std::uint32_t seconds);
  // Clears the whole picture and draws the time (always, since the clearing erased it).
  void clear_and_draw_time(std::uint32_t seconds);
  // When the time changed: clears the whole picture, draws it and tells the window.
  void refresh_time(std::uint32_t seconds);
  // Makes the next draw_time draw even an unchanged time.
  void force_time();

  // Runs fn(const DisplayPicture&) under the lock (the window's copy, repaint, snapshots).
  template <typename Fn>
  void with_picture(Fn&& fn) const {
    std::lock_guard lock(mutex_);
    fn(static_cast<const DisplayPicture&>(picture_));
  }

 private:
  void draw_time_locked(std::uint32_t seconds);
  void picture_changed();

  FrontEnd* front_end_;
  mutable std::mutex mutex_;
  DisplayPicture picture_;
  ColumnTable table_;
  std::uint32_t last_minutes_ = 0;
  std::uint32_t last_seconds_ = 60;  // 60 never matches: the first time is always drawn
};

}  // namespace psx::lunaud
