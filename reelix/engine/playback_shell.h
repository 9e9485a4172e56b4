// What the playback engine asks of the program around it: the view that shows the
// pictures, the status bar and seek slider, and the main window. Every call comes from
// the user-interface thread (the timer thread never calls it). The defaults do nothing,
// so a headless player implements only what it shows.
#pragma once

#include <string>

#include "platform/avi/avi_format.h"

namespace psx::reelix {

class PlaybackShell {
 public:
  virtual ~PlaybackShell() = default;

  // --- the view
  // A movie was opened: the picture (W x H) and the decoder's buffer (W16 x H16). Returns
  // true when the display wants packed YUY2 pictures.
  virtual bool setup_display(const platform::BitmapInfoHeader& picture,
                             const platform::BitmapInfoHeader& buffer) {
    (void)picture;
    (void)buffer;
    return false;
  }
  virtual void apply_window_size() {}
  virtual void release_display() {}
  virtual void enter_playing() {}  // full screen when the option is on
  virtual void leave_playing() {}
  virtual bool full_screen() const { return false; }
  // A new picture is in the decoder's bitmap; draw it without erasing.
  virtual void repaint() {}

  // --- status bar (pane 0: messages, 1: elapsed time, 2: total time) and seek slider
  virtual void set_status(int pane, const std::string& text) {
    (void)pane;
    (void)text;
  }
  virtual void set_slider_range(int last) { (void)last; }  // 0 .. last
  virtual void set_slider_position(int position) { (void)position; }
  virtual void enable_slider(bool on) { (void)on; }

  // --- the main window
  // The movie now open: the recent-file list and the document title take its path.
  virtual void movie_opened(const std::string& path) { (void)path; }
  virtual void show_error(const std::string& message) { (void)message; }
  // The last movie has ended with the "close" flag set.
  virtual void request_close() {}
  // Long exports keep the window painted while it stays disabled.
  virtual void enable_main_window(bool on) { (void)on; }
  virtual void pump_messages() {}
};

}  // namespace psx::reelix
