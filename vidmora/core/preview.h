// The preview as the window starts and stops it: the player's passes on a thread of their
// own, paced by the millisecond clock, until stop(). The preview never ends by itself; at
// the last frame it pauses and waits.
//
// Threads: start(), stop() and the destructor belong to the window's thread; the player's
// controls and figures may be used from it while the preview runs. The preview thread
// only posts to the front end (pictures, the pause at the end).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "vidmora/core/preview_player.h"

namespace psx::vidmora {

struct Settings;

// The preview's choices from the stored settings ("PCM" among them).
PreviewSettings preview_settings(const Settings& settings);

// The "PREVIEWSTAT" window's texts: "Now Frame", "Elapse Time" (the current frame's time)
// and "Expect Time" (the movie's length), whole seconds at the preview's frame rate.
struct PreviewFigures {
  std::string now_frame;
  std::string elapsed;
  std::string expected;
};
PreviewFigures preview_figures(std::int64_t current, std::int64_t frames, int frame_rate);

class Preview {
 public:
  // As PreviewPlayer's; `opener` null plays silent.
  Preview(MovieInput& input, const MovieAnalysis& analysis, OutputPicture& picture, FrontEnd& front,
          platform::WaveOpener opener,
          const platform::MillisecondClock& clock = platform::SystemClock::instance());
  Preview(const Preview&) = delete;
  Preview& operator=(const Preview&) = delete;
  ~Preview() { stop(); }

  // 0 started (paused, frame 0 on its way to the picture); -1 failed after its notice.
  int start(const PreviewSettings& settings);
  // Cancels, waits for the thread and releases the sound.
  void stop();

  bool running() const { return running_.load(); }
  PreviewPlayer& player() { return player_; }
  std::mutex& picture_lock() { return player_.picture_lock(); }

 private:
  void run();

  PreviewPlayer player_;
  FrontEnd& front_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::mutex wake_mutex_;  // guards cancel_ for the idle wait
  std::condition_variable wake_;
  bool cancel_ = false;
};

}  // namespace psx::vidmora
