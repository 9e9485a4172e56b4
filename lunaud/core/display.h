// The picture with its time text and views, drawn by the playback thread while it waits
// and by the window thread (stop, seek bar dragging, repaint). One lock serialises every
// drawing and every copy to the window, so a view and the time never mix.
#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>

#include "lunaud/core/display_picture.h"
#include "lunaud/core/views.h"

namespace psx::lunaud {

// What the window supplies: its font for the time text, and the copy to the screen. Both
// are called with the display's lock held and must not call back into the Display.
class DisplayTarget {
 public:
  virtual ~DisplayTarget() = default;
  // Draws `text` with its top-left corner at (x, y), y counted down from the top, white on
  // black.
  virtual void draw_text(DisplayPicture& picture, int x, int y, std::string_view text) = 0;
  // Copies the whole picture to the window at (0, 0).
  virtual void present(const DisplayPicture& picture) = 0;
};

class Display {
 public:
  // `target` may be null (nothing is drawn as text or shown); it must outlive the Display.
  explicit Display(DisplayTarget* target) : target_(target) {}

  // Draws the time when it differs from the one drawn last.
  void draw_time(std::uint32_t seconds);
  // The view's routine, then the time, then a copy to the window. TimeOnly is refresh_time.
  void draw_view(View view, const ViewSamples& samples, std::uint32_t seconds);
  // Clears the whole picture and draws the time (always, since the clearing erased it).
  void clear_and_draw_time(std::uint32_t seconds);
  // When the time changed: clears the whole picture, draws it and copies it to the window.
  void refresh_time(std::uint32_t seconds);
  // Makes the next draw_time draw even an unchanged time.
  void force_time();

  // Runs fn(const DisplayPicture&) under the lock (repaint, snapshots).
  template <typename Fn>
  void with_picture(Fn&& fn) const {
    std::lock_guard lock(mutex_);
    fn(static_cast<const DisplayPicture&>(picture_));
  }

 private:
  void draw_time_locked(std::uint32_t seconds);
  void present_locked();

  DisplayTarget* target_;
  mutable std::mutex mutex_;
  DisplayPicture picture_;
  ColumnTable table_;
  std::uint32_t last_minutes_ = 0;
  std::uint32_t last_seconds_ = 60;  // 60 never matches: the first time is always drawn
};

}  // namespace psx::lunaud
