/*
 * Runs the preview player on its own thread, one pass about every millisecond, until stop()
 * cancels it. start() opens the player before the thread exists and stop() joins the thread before
 * closing it, so opening and closing never overlap a pass.
 */
#include "vidmora/core/preview.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "vidmora/core/messages.h"
#include "vidmora/core/settings.h"
#include "vidmora/core/status_figures.h"

namespace psx::vidmora {

namespace {
// Between passes: the clock moves in whole milliseconds, so looking more often finds nothing new.
constexpr auto kPassInterval = std::chrono::milliseconds(1);
}  // namespace

PreviewSettings preview_settings(const Settings& settings) {
  const ConversionSettings c = settings.conversion();
  PreviewSettings p;
  p.mode = c.mode;
  p.frame_rate_setting = c.frame_rate_setting;
  p.gamma = c.gamma;
  p.speed = c.speed;
  p.sound = settings.pcm == 1;
  return p;
}

// Both divisions drop the fraction: frame 44 at 15 a second shows 2 seconds. A rate below 1 counts
// as 1 to avoid dividing by zero.
PreviewFigures preview_figures(std::int64_t current, std::int64_t frames, int frame_rate) {
  const int rate = std::max(frame_rate, 1);
  return {now_frame_text(current, frames), clock_text(current / rate), clock_text(frames / rate)};
}

Preview::Preview(MovieInput& input, const MovieAnalysis& analysis, OutputPicture& picture, FrontEnd& front,
                 platform::WaveOpener opener, const platform::MillisecondClock& clock)
    : player_(input, analysis, picture, front, std::move(opener), clock), front_(front) {}

int Preview::start(const PreviewSettings& settings) {
  stop();
  if (player_.open(settings) != 0) return -1;
  cancel_ = false;
  running_ = true;
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    running_ = false;
    player_.close();
    front_.notify(error_notice(text::kCreateThreadFailed));
    return -1;
  }
  return 0;
}

void Preview::stop() {
  if (thread_.joinable()) {
    {
      // Set under the lock, the flag cannot slip in between the waiting thread's test and its
      // sleep, which would lose the wake-up.
      std::lock_guard lock(wake_mutex_);
      cancel_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  player_.close();
  running_ = false;
}

void Preview::run() {
  player_.show_first_frame();
  std::unique_lock lock(wake_mutex_);
  while (!cancel_) {
    // The lock is released during a pass so that stop() can set the flag without waiting for a
    // frame to decode.
    lock.unlock();
    player_.pass();
    lock.lock();
    wake_.wait_for(lock, kPassInterval, [&] { return cancel_; });
  }
  running_ = false;
}

}  // namespace psx::vidmora
