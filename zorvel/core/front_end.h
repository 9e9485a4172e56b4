// What Zorvel's core tells its window, and what it needs from it: the one interface a
// windowed front end, the command line or a test implements.
//
// Worker-thread calls come from the playback thread during a run; they only post (a
// window queues them to its own thread) and never call back into the Player, so stop(),
// which waits for that thread, cannot deadlock on them. They are also made on the UI thread
// where the UI thread does the same thing itself (Stop, a frame shown while stopped).
#pragma once

#include <cstdint>

#include "platform/tasks/notice.h"
#include "platform/tasks/task_host.h"
#include "zorvel/core/frame_index.h"
#include "zorvel/core/picture.h"

namespace psx::zorvel {

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;

  // Worker thread (the wave device failed at a run's start), or UI thread (an opening
  // failed): an error box captioned "Zorvel". Only posts.
  virtual void notify(const platform::Notice& notice) { (void)notice; }
  // UI thread: a stream was just opened: window size from the geometry, the seek bar's
  // range 0 .. frames - 1 (enabled only with an index), "Info" enabled.
  virtual void stream_opened(const PictureGeometry& geometry, const FrameIndex& index) {
    (void)geometry;
    (void)index;
  }
  // UI thread: the host the pre-scan runs through (the "フレームスキャン中" dialog). The
  // default runs it in place, without progress.
  virtual platform::TaskHost& task_host() {
    static platform::InlineTaskHost in_place;
    return in_place;
  }
  // Worker thread (and UI thread for a frame shown while stopped): the window bitmap holds
  // a new picture. Only posts; the window copies the shown part later under the bitmap's
  // lock.
  virtual void picture_changed() {}
  // Worker thread: a run started (Play shows the pause image, "Copy" grayed) or ended.
  virtual void playing_changed(bool playing) { (void)playing; }
  // Worker thread (and UI thread for Stop): the seek bar's thumb.
  virtual void seek_position(std::uint32_t frame) { (void)frame; }
  // Worker thread: a run without an index reached the end; the seek bar covers
  // 0 .. frames - 1.
  virtual void index_completed(std::uint32_t frames) { (void)frames; }
  // Worker thread: the run is over (end of the stream, or stopped, or the wave device did
  // not open); the thread ends right after. The window opens the next dropped file, or
  // closes at the end.
  virtual void run_ended(bool end_of_stream) { (void)end_of_stream; }
};

}  // namespace psx::zorvel
