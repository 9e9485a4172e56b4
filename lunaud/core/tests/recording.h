// A front end for tests: it records the time texts, the picture changes and what the
// player posted.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "lunaud/core/front_end.h"

namespace psx::lunaud::testing {

class RecordingFrontEnd : public FrontEnd {
 public:
  void draw_text(DisplayPicture& picture, int x, int y, std::string_view text) override {
    std::lock_guard lock(mutex_);
    texts_.emplace_back(text);
    text_x = x;
    text_y = y;
    // One white pixel at the text's top-left corner (row 33 is the top row).
    picture.set(x, DisplayPicture::kHeight - 1 - y, Bgr{255, 255, 255});
  }
  void picture_changed() override {
    {
      std::lock_guard lock(mutex_);
      ++presents_;
    }
    if (on_picture_changed) on_picture_changed();
  }
  std::vector<std::string> texts() const {
    std::lock_guard lock(mutex_);
    return texts_;
  }
  int presents() const {
    std::lock_guard lock(mutex_);
    return presents_;
  }
  int text_x = -1, text_y = -1;
  // What a window would do when told, e.g. copy the picture at once.
  std::function<void()> on_picture_changed;

  void seek_bar_position(std::uint32_t position) override {
    std::lock_guard lock(mutex_);
    positions_.push_back(position);
  }
  void play_button_shows_pause(bool pause) override {
    std::lock_guard lock(mutex_);
    images_.push_back(pause);
  }
  void channel_added(std::size_t index, std::uint8_t channel) override {
    std::lock_guard lock(mutex_);
    added_.emplace_back(index, channel);
  }
  void close_requested() override {
    std::lock_guard lock(mutex_);
    ++closes_;
    changed_.notify_all();
  }

  // Guards against a hang only; not a timing check.
  bool wait_for_close(int count = 1) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return closes_ >= count; });
  }
  std::vector<std::uint32_t> positions() const {
    std::lock_guard lock(mutex_);
    return positions_;
  }
  void clear_positions() {
    std::lock_guard lock(mutex_);
    positions_.clear();
  }
  std::vector<bool> images() const {
    std::lock_guard lock(mutex_);
    return images_;
  }
  std::vector<std::pair<std::size_t, std::uint8_t>> added() const {
    std::lock_guard lock(mutex_);
    return added_;
  }
  int closes() const {
    std::lock_guard lock(mutex_);
    return closes_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> texts_;
  int presents_ = 0;
  std::vector<std::uint32_t> positions_;
  std::vector<bool> images_;
  std::vector<std::pair<std::size_t, std::uint8_t>> added_;
  int closes_ = 0;
};

}  // namespace psx::lunaud::testing
