// What Lunaud's core tells its window, and what it needs from it: the one interface a
// windowed front end, the command line or a test implements.
//
// Worker-thread calls come from the playback thread; they only post (a window queues them
// to its own thread) and never call back into the player, so stopping, which waits for
// that thread, cannot deadlock on them. They are also made on the UI thread where it does
// the same thing itself (opening, Stop, dragging the seek bar). Errors are not sent here:
// every one happens on the UI thread and comes back from the call as a PlayerError
// (error_notice() makes its message box).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lunaud/core/display_picture.h"

namespace psx::lunaud {

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;

  // Worker thread (and UI thread for opening and Stop): move the seek bar's thumb.
  virtual void seek_bar_position(std::uint32_t position) { (void)position; }
  // Worker thread (and UI thread when opening or playing opens the device): the Play
  // button's image, pause while the wave device is open, play otherwise.
  virtual void play_button_shows_pause(bool pause) { (void)pause; }
  // Worker thread: a channel met while playing joined the list at `index` (unchecked).
  virtual void channel_added(std::size_t index, std::uint8_t channel) {
    (void)index;
    (void)channel;
  }
  // Worker thread: the run started from the command line ended; the window should close.
  virtual void close_requested() {}

  // Worker thread or UI thread, with the display's lock held: draw `text` into `picture`
  // with the window's font, its top-left corner at (x, y), y counted down from the top,
  // white on black. The one call made under that lock, because the text is part of the
  // picture; it must not call back into the core.
  virtual void draw_text(DisplayPicture& picture, int x, int y, std::string_view text) {
    (void)picture;
    (void)x;
    (void)y;
    (void)text;
  }
  // Worker thread (and UI thread for Stop and the seek bar): the picture changed. Only
  // posts; the window copies it later through Display::with_picture(), which takes the lock.
  virtual void picture_changed() {}
};

}  // namespace psx::lunaud
