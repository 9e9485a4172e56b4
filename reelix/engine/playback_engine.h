// Reelix's playback engine: opens the entries of the Playlist one after another, keeps
// compressed frames read ahead in a ring of 10 slots, feeds decoded sound to the wave
// output, and shows each frame when the clock says it is due.
//
// Threads and what guards what:
// - The timer thread runs tick(): it reads frames from the source into slots, decodes
//   sound and writes it to the wave device. It never calls the front end.
// - The user-interface thread runs idle() (decodes and shows the frame due) and every
//   command. Commands that read the source themselves (open, seek, stop and rewind, the
//   exports) run only while the timer is stopped; stop kills it first.
// - Long work (the Data Check, the AVI export) runs through the front end's task host,
//   perhaps on a worker thread, while the user-interface thread waits in run_task(); the
//   idle driver does nothing meanwhile, and the window takes no commands.
// - Each slot has its own lock, held by the timer while it fills the slot and by the
//   user-interface thread while it copies the slot out; the copy is only tried
//   (try_lock), so a slot being filled is never decoded and never waited for.
// - The counters both threads touch are atomic; everything else belongs to one thread
//   or changes only while the timer is stopped.
//
// The clock is the millisecond clock; the sound starts with it and does not correct it.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/wave_out.h"
#include "platform/settings/ini_file.h"
#include "platform/tasks/task_host.h"
#include "platform/timing/clock.h"
#include "reelix/engine/front_end.h"
#include "reelix/engine/movie_search.h"
#include "reelix/engine/movie_source.h"
#include "reelix/engine/pacing.h"
#include "reelix/engine/picture_pipeline.h"
#include "reelix/engine/playlist.h"
#include "reelix/engine/tick_timer.h"

namespace psx::reelix {

inline constexpr const char* kSoundMemoryMessage = "音声用のﾒﾓﾘが確保出来ません";

struct PlaybackOptions {
  const platform::MillisecondClock* clock = nullptr;  // null: the system clock
  platform::WaveOpener wave_opener;                   // null: play without sound
  std::unique_ptr<TickTimer> timer;                   // null: a periodic timer thread
  CdFileFactory cd_files;                             // raw CD reading, if available
  bool mmx = false;  // the processor check: accelerated pictures and stereo sound
};

class PlaybackEngine {
 public:
  static constexpr std::size_t kSlots = 10;
  static constexpr std::uint32_t kReadAhead = 8;
  static constexpr std::size_t kAudioBuffers = 8;
  static constexpr std::uint32_t kUnknownFrameLimit = 60000;
  // Play refuses a movie with fewer frames than this left to show and stops instead.
  static constexpr std::uint32_t kMinFramesToPlay = 10;
  static constexpr unsigned kTimerResolutionMs = 5;
  static constexpr std::size_t kGuessBufferBytes = 307200;
  // A slot holds W16 x H16 bytes, but never less than this: a small picture's frame may
  // still span many sectors.
  static constexpr std::size_t kMinSlotBytes = 64 * kVideoPayloadSize;

  PlaybackEngine(FrontEnd& front_end, PlaybackOptions options);
  ~PlaybackEngine();
  PlaybackEngine(const PlaybackEngine&) = delete;
  PlaybackEngine& operator=(const PlaybackEngine&) = delete;

  // --- the Playlist and its flags (user-interface thread)
  Playlist& playlist() { return playlist_; }
  const Playlist& playlist() const { return playlist_; }
  int current_index() const { return current_index_; }
  int opened_index() const { return opened_index_; }
  bool auto_play = false;     // "play": start each entry once opened, walk the Playlist
  bool close_at_end = false;  // "close": ask the window to close after the last entry
  bool loop = false;          // "&Loop"

  // --- picture settings
  PicturePipeline& pipeline() { return pipeline_; }
  const PicturePipeline& pipeline() const { return pipeline_; }

  // --- the engine's own operations
  // Opens entry `index` of the Playlist and shows its first frame; false on failure.
  bool open_entry(int index);
  void close_movie();
  void play();
  void stop_and_rewind();
  // Shows frame `frame`; ignored while playing.
  void seek(std::uint32_t frame);
  // One idle moment: shows the frame due, ends, loops or walks the Playlist. Returns
  // whether more idle time is wanted; `platform_result` is what the application's own idle
  // work answered, passed on when the engine has nothing to do.
  bool idle(bool platform_result);
  // After idle() or a command: how long until idle() has work again. Zero: at once (the
  // frame due is not shown yet, an entry waits to be opened or played, the movie is over);
  // none: only a command can give it any (nothing loaded, stopped, paused, long work
  // running). From the same clock arithmetic as idle(), so a single-shot timer of this
  // length wakes it for the next frame or the next whole second of the elapsed time.
  std::optional<std::chrono::milliseconds> next_due() const;
  // One timer tick (the timer thread).
  void tick();
  // Replaces the playing speed (numerator / denominator frames per second) until the next
  // entry is opened; a running timer keeps its period until Play.
  void set_frame_rate(float numerator, float denominator);

  // --- the commands of the main window that act on playback
  void toggle_pause();    // "Pause"
  void stop_command();    // "Stop": clears auto-play and close-at-end, then stops and rewinds
  void previous_entry();  // previous / next entry of the Playlist
  void next_entry();
  // "&Data Check...": closes the movie, then runs the movie search on each file in turn
  // through the task host (title "Data Check", the text "%d/%d" of sector and sectors),
  // storing what each finds in `ini`. `numbers` hears the movie numbers (on the task's
  // thread). Cancelled when the user stopped it; the files after are not searched.
  platform::TaskEnd data_check(const std::vector<std::string>& paths, platform::IniFile& ini,
                               SearchObserver* numbers = nullptr);
  // Runs long work through the front end's task host with the idle driver kept out.
  platform::TaskEnd run_task(const platform::TaskSpec& task_spec, const platform::TaskWork& work);

  // --- state
  bool loaded() const { return loaded_; }
  bool playing() const { return playing_; }
  bool paused() const { return paused_.load(); }
  bool ended() const { return ended_; }
  bool audio_open() const { return wave_ != nullptr; }
  std::uint32_t frames_read() const { return frames_read_.load(); }
  std::uint32_t frames_shown() const { return frames_shown_; }
  std::uint32_t frame_count() const { return frame_count_.load(); }
  std::uint32_t frame_limit() const { return frame_limit_.load(); }
  float rate_numerator() const { return numerator_.load(); }
  float rate_denominator() const { return denominator_.load(); }
  unsigned timer_period() const { return timer_period_; }
  const platform::BitmapInfoHeader& picture_header() const { return picture_header_; }
  const platform::BitmapInfoHeader& buffer_header() const { return buffer_header_; }
  MovieSource& source() { return source_; }
  FrontEnd& front_end() { return front_end_; }
  // The compressed frame shown last (what Save BMP decodes again).
  std::span<const std::uint8_t> last_frame() const { return {decode_buffer_.data(), decode_size_}; }
  // False when the source gave no frame to show (the picture is the cleared buffer).
  bool showing_frame() const { return shown_frame_bytes_ > 0; }
  // The first slot, a frame buffer the exports may use while playback is stopped.
  std::span<std::uint8_t> first_slot() {
    return slots_.empty() ? std::span<std::uint8_t>() : std::span(slots_[0].data);
  }
  std::uint32_t now_ms() const;

  // "%2d:%2d" of a number of seconds.
  static std::string time_text(std::uint32_t seconds);

 private:
  struct Slot {
    std::mutex lock;
    std::vector<std::uint8_t> data;
    std::size_t size = 0;
  };
  struct AudioBuffer {
    std::vector<std::uint8_t> data;
    platform::WaveBuffer header;
  };

  PlayingSpeed speed() const { return {numerator_.load(), denominator_.load()}; }
  std::uint32_t ms_for_frames(std::int64_t frames) const {
    return static_cast<std::uint32_t>(speed().ms_for_frames(frames));
  }
  std::uint32_t total_seconds() const;
  void show_total_time();
  void guess_picture_size(int& width, int& height);
  bool allocate_buffers(std::size_t audio_bytes);
  void free_buffers();
  // Copies a slot's frame into the decode buffer and decodes it into the bitmap.
  void show_slot(Slot& slot);
  // With the raw block size on: the frame at the start (rewinding first, or not when the
  // source stands there already) into `buffer`, the source rewound again after it.
  std::size_t read_first_frame(std::span<std::uint8_t> buffer, bool rewind_first);
  // The first frame into slot 0, shown.
  void show_first_frame(bool rewind_first);
  void open_audio();
  void close_audio();
  void remove_entry(int index);
  void step_entry(int delta);

  FrontEnd& front_end_;
  const platform::MillisecondClock& clock_;
  platform::WaveOpener wave_opener_;
  std::unique_ptr<TickTimer> timer_;
  bool mmx_;
  CdFileFactory cd_files_;  // the Data Check's, as the source's
  bool task_running_ = false;

  Playlist playlist_;
  int current_index_ = 0;
  int opened_index_ = -1;

  MovieSource source_;
  PicturePipeline pipeline_;
  platform::BitmapInfoHeader picture_header_;
  platform::BitmapInfoHeader buffer_header_;

  bool loaded_ = false;
  bool playing_ = false;
  bool ended_ = false;
  std::atomic<bool> paused_{false};
  std::uint32_t pause_time_ = 0;
  std::atomic<float> numerator_{PlayingSpeed{}.numerator};
  std::atomic<float> denominator_{PlayingSpeed{}.denominator};
  unsigned timer_period_ = 66;
  std::atomic<std::uint32_t> frame_count_{0};
  std::atomic<std::uint32_t> frame_limit_{kUnknownFrameLimit};
  std::atomic<std::uint32_t> frames_read_{0};
  std::uint32_t frames_shown_ = 0;
  std::atomic<std::uint32_t> start_time_{0};
  std::uint32_t last_second_shown_ = 0;
  std::size_t last_slot_shown_ = 0;

  std::array<Slot, kSlots> slots_storage_;
  std::span<Slot> slots_;  // empty while nothing is loaded
  std::vector<std::uint8_t> decode_buffer_;
  std::size_t decode_size_ = 0;
  std::size_t shown_frame_bytes_ = 0;
  std::array<AudioBuffer, kAudioBuffers> audio_;
  bool has_audio_buffers_ = false;
  std::unique_ptr<platform::WaveOut> wave_;  // open while playing with sound
};

}  // namespace psx::reelix
