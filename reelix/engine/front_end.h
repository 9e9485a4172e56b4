// Everything Reelix's engine asks of the window around it: the view that shows the
// pictures, the status bar and seek slider, the main window, the messages the user must
// see and the host that runs long work (the Data Check, the AVI export). The engine calls
// it from the user-interface thread only; the timer thread never does. The defaults do
// nothing, so a headless player implements only what it shows.
#pragma once

#include <string>

#include "platform/avi/avi_format.h"
#include "platform/tasks/notice.h"
#include "platform/tasks/task_host.h"

namespace psx::reelix {

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;

  // --- the view
  // UI thread: a movie was opened: the picture (W x H) and the decoder's buffer (W16 x H16).
  // Returns true when the display wants packed YUY2 pictures.
  virtual bool setup_display(const platform::BitmapInfoHeader& picture,
                             const platform::BitmapInfoHeader& buffer) {
    (void)picture;
    (void)buffer;
    return false;
  }
  // UI thread: the window takes the size the display needs.
  virtual void apply_window_size() {}
  // UI thread: the movie is closing; its display goes.
  virtual void release_display() {}
  // UI thread: playback starts (full screen when the option is on) / ends.
  virtual void enter_playing() {}
  virtual void leave_playing() {}
  // UI thread: the view shows full screen (the elapsed time is not written then).
  virtual bool full_screen() const { return false; }
  // UI thread: a new picture is in the decoder's bitmap; draw it without erasing.
  virtual void repaint() {}

  // --- status bar (pane 0: messages, 1: elapsed time, 2: total time) and seek slider
  // UI thread: the pane's text.
  virtual void set_status(int pane, const std::string& text) {
    (void)pane;
    (void)text;
  }
  // UI thread: the slider's range 0 .. last, its position, whether it can be moved.
  virtual void set_slider_range(int last) { (void)last; }
  virtual void set_slider_position(int position) { (void)position; }
  virtual void enable_slider(bool on) { (void)on; }

  // --- the main window
  // UI thread: the movie now open; the recent-file list and the document title take its path.
  virtual void movie_opened(const std::string& path) { (void)path; }
  // UI thread: a message box the user must see (the texts are the engine's own).
  virtual void notify(const platform::Notice& notice) { (void)notice; }
  // UI thread: the last movie has ended with the "close" flag set.
  virtual void request_close() {}
  // UI thread: runs the Data Check (a dialog titled "Data Check") and the AVI export (its
  // texts belong in status pane 0) and returns when they end; the window takes no commands
  // meanwhile. By default in place, showing nothing.
  virtual platform::TaskHost& task_host() {
    static platform::InlineTaskHost in_place;
    return in_place;
  }
};

}  // namespace psx::reelix
