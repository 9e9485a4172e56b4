// The XA player: one open file, its channels, the wave device and the playback thread
// that reads sectors in order, plays the audio sectors of the selected channel and draws
// the views while it waits for a free buffer.
//
// Threads
// - The window thread calls every public function. It waits for the playback thread only
//   when stopping it (play/pause, stop, opening another file, close).
// - The playback thread owns the file position and the wave queue while it runs; it
//   reaches the window only through the FrontEnd (posts) and the Display.
// - The wave device's done notifications decrement the queue's atomic count.
// - Shared between the two: the flags, the sector counter, a pending file position and
//   the selected channel (atomics), and the channel list (under its own lock).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lunaud/core/channel_scan.h"
#include "lunaud/core/display.h"
#include "lunaud/core/front_end.h"
#include "lunaud/core/settings.h"
#include "lunaud/core/xa_file.h"
#include "platform/audio/wave_out.h"
#include "platform/audio/wave_ring.h"
#include "platform/tasks/notice.h"

namespace psx::lunaud {

struct PlayerEnvironment {
  platform::WaveOpener open_wave;
  // One 10 ms step of the thread's waits; tests move a manual clock here instead.
  std::function<void()> sleep_step = [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); };
  FrontEnd* front_end = nullptr;  // may be null; outlives the player
};

enum class PlayerError { None, CannotOpen, NotXa, WaveOpenFailed };

// The message box text for an error (caption kMessageCaption); empty for None.
std::string player_error_message(PlayerError error, const std::string& path);
// The error box the window shows for it.
platform::Notice error_notice(PlayerError error, const std::string& path);

class XaPlayer {
 public:
  XaPlayer(PlayerEnvironment env, Settings settings);
  ~XaPlayer();
  XaPlayer(const XaPlayer&) = delete;
  XaPlayer& operator=(const XaPlayer&) = delete;

  // Stops, closes the previous file, opens and scans this one, opens the wave device and
  // starts playing the first listed channel (or `channel`, when it is listed).
  PlayerError open_file(const std::string& path, std::optional<std::uint8_t> channel = {});
  // Pauses a running playback (the position stays); otherwise plays on from the current
  // position, opening the wave device again if needed.
  PlayerError play_pause();
  // Stops and returns to the first sector.
  void stop();
  // Selects the listed channel at `index`; false when there is none.
  bool select_channel(std::size_t index);
  // Seek bar: the thumb moved (dragging) or was let go at `position`.
  void seek_drag(std::uint32_t position);
  void seek_release(std::uint32_t position);
  // A click on the picture: the next view, only while playing.
  bool click_view();
  void set_sampling(Sampling sampling);
  // Set when started with a file on the command line; the front end clears it on any command.
  void set_close_at_end(bool on) { close_at_end_.store(on); }
  // The window closes: stop, close the file.
  void close();

  bool file_open() const { return file_open_; }
  bool playing() const { return playing_.load(); }
  bool thread_active() const { return thread_active_.load(); }
  std::string window_title() const { return title_; }
  const std::string& path() const { return file_.path(); }
  std::vector<std::uint8_t> channels() const;
  std::optional<std::uint8_t> selected_channel() const;
  std::uint32_t interleave() const { return interleave_; }
  std::uint8_t coding() const { return coding_; }
  int seek_shift() const { return file_.seek_shift(); }
  std::uint32_t seek_range() const { return file_.sector_count() >> file_.seek_shift(); }
  std::uint32_t sector_counter() const { return counter_.load(); }
  // The rate and channels the wave device was opened with last.
  std::uint32_t device_rate() const { return device_rate_; }
  int device_channels() const { return device_channels_; }
  std::uint32_t elapsed() const;
  // Audio sectors handed to the device since the file was opened.
  std::uint64_t sectors_played() const { return sectors_played_.load(); }
  View view() const { return static_cast<View>(view_.load()); }
  Settings settings() const;
  Display& display() { return display_; }

 private:
  PlayerError open_wave();
  void start_thread();
  void stop_thread();
  void run();
  void play_out();
  void draw_current_view();
  void post_position();
  void note_new_channel(std::uint8_t channel);
  void apply_pending_seek();
  void close_wave();

  PlayerEnvironment env_;
  Display display_;
  platform::WaveRing queue_;
  XaFile file_;  // the playback thread's while it runs

  // Set on the window thread while no playback thread runs.
  bool file_open_ = false;
  std::string title_ = "Lunaud";
  std::uint32_t interleave_ = 1;
  std::uint8_t coding_ = 0;
  std::uint32_t device_rate_ = 37800;
  int device_channels_ = 1;
  std::thread thread_;

  mutable std::mutex channels_mutex_;
  ChannelList channels_;
  std::atomic<int> selected_{-1};

  std::atomic<int> sampling_;
  std::atomic<int> view_;
  std::atomic<bool> settings_changed_;

  std::atomic<bool> playing_{false};
  std::atomic<bool> thread_active_{false};
  std::atomic<bool> dragging_{false};
  std::atomic<bool> closing_{false};
  std::atomic<bool> close_at_end_{false};
  std::atomic<std::uint32_t> counter_{0};
  std::atomic<std::int64_t> pending_sector_{-1};  // a file position for the thread to apply
  std::atomic<std::uint64_t> sectors_played_{0};

  // The playback thread's own.
  std::uint32_t position_at_last_sector_ = 0;
  // Play-out steps the view's buffer moved on past the write index, and the buffers those
  // steps silenced (the queue is not written to again once the file has ended).
  int view_advance_ = 0;
  std::array<bool, platform::WaveRing::kBufferCount> silenced_{};
};

}  // namespace psx::lunaud
