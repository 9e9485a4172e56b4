// Vidmora's one interface towards its window: the message boxes, the host that runs the
// analysis behind its progress dialog, and what the conversion run and the preview tell
// their owner. The
// windowed program shows boxes and a dialog, the command line prints lines, tests record.
// The core never waits for the user on a worker thread: worker-thread methods only post.
#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "platform/tasks/notice.h"
#include "platform/tasks/task_host.h"
#include "vidmora/core/messages.h"

namespace psx::vidmora {

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;

  // UI thread: a message box with the core's caption and text; returns when shown.
  virtual void notify(const platform::Notice& notice) = 0;
  // UI thread: runs the analysis with its progress and cancel ("Now Searcing....").
  virtual platform::TaskHost& task_host() = 0;

  // Worker thread (the conversion's run thread): the run ended without being stopped.
  // Only posts; the owner then calls Conversion::finish() on its own thread.
  virtual void conversion_done() {}
  // Worker thread (the conversion's run thread or the preview thread): a new picture is in
  // the shared output picture. Only posts a repaint; the picture is read later under the
  // picture lock.
  virtual void picture_changed() {}
  // Worker thread (the preview thread): the preview reached its last frame and paused
  // there. Only posts; the window's button then reads "Play".
  virtual void preview_paused() {}
};

// A box captioned "ERROR" with the error icon, as every failure of the core shows it.
inline platform::Notice error_notice(std::string text) {
  return {platform::NoticeIcon::Error, text::kCaptionError, std::move(text)};
}

// Keeps every notice and counts the run's ends; the analysis runs in place, or on `host`
// when one is set. For tests and for callers that report later.
class RecordingFrontEnd : public FrontEnd {
 public:
  void notify(const platform::Notice& notice) override { notices.push_back(notice); }
  platform::TaskHost& task_host() override { return host ? *host : inline_host_; }
  void conversion_done() override { done.fetch_add(1); }

  std::vector<platform::Notice> notices;  // UI thread only
  platform::TaskHost* host = nullptr;     // not owned
  std::atomic<int> done{0};

 private:
  platform::InlineTaskHost inline_host_;
};

}  // namespace psx::vidmora
