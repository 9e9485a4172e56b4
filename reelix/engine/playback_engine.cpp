/*
 * Drives a movie from opening to its end by elapsed time. Opening sizes the buffers and decodes
 * the first frame; play() then fills slots ahead, starts the sound and the timer, and from there
 * tick() refills the ring while idle() picks the frame due. Reader and viewer both find a frame at
 * its number modulo kSlots, so the counters, the start time and last_slot_shown_ must be changed
 * together. Stopping kills the timer before the source is rewound or buffers are released.
 */
#include "reelix/engine/playback_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace psx::reelix {
namespace {

// Rounds up to whole macroblocks: 320 stays 320, 321 becomes 336.
int round_up16(int v) { return (v + 15) / 16 * 16; }

platform::Notice error_notice(const char* text) { return {platform::NoticeIcon::Error, "", text}; }

// Set while long work runs, whatever way the work ends.
class TaskScope {
 public:
  explicit TaskScope(bool& running) : running_(running), was_(running) { running_ = true; }
  // Restores the earlier value instead of false, so a nested task does not clear the flag for the
  // outer one.
  ~TaskScope() { running_ = was_; }
  TaskScope(const TaskScope&) = delete;
  TaskScope& operator=(const TaskScope&) = delete;

 private:
  bool& running_;
  bool was_;
};

}  // namespace

// Members are initialised in their declared order, so cd_files_ takes its copy before source_
// moves the factory out of the options.
PlaybackEngine::PlaybackEngine(FrontEnd& front_end, PlaybackOptions options)
    : front_end_(front_end),
      clock_(options.clock ? *options.clock : platform::SystemClock::instance()),
      wave_opener_(std::move(options.wave_opener)),
      timer_(options.timer ? std::move(options.timer) : make_periodic_tick_timer()),
      mmx_(options.mmx),
      cd_files_(options.cd_files),
      source_({.cd_files = std::move(options.cd_files), .accelerated_audio = options.mmx}) {
  pipeline_.flags.mmx = mmx_;
}

PlaybackEngine::~PlaybackEngine() { close_movie(); }

std::uint32_t PlaybackEngine::now_ms() const { return clock_.now_ms(); }

// Both parts are padded with blanks, not zeros: 125 seconds gives " 2: 5".
std::string PlaybackEngine::time_text(std::uint32_t seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%2d:%2d", static_cast<int>(seconds / 60), static_cast<int>(seconds % 60));
  return text;
}

std::uint32_t PlaybackEngine::total_seconds() const {
  // Frames divided by the frame rate: 900 frames at 15/1 make 60 seconds, with any fraction
  // dropped.
  const float s = static_cast<float>(frame_limit_.load()) * denominator_.load() / numerator_.load();
  return static_cast<std::uint32_t>(s);
}

void PlaybackEngine::show_total_time() { front_end_.set_status(2, time_text(total_seconds())); }

void PlaybackEngine::set_frame_rate(float numerator, float denominator) {
  numerator_ = numerator;
  denominator_ = denominator;
  // The period is about one frame, cut to whole milliseconds: 15/1 gives 66. The lower bound of 1
  // keeps very high rates from producing a zero period.
  timer_period_ = std::max(1u, static_cast<unsigned>(denominator * 1000.0f / numerator));
}

// --- opening and closing ----------------------------------------------------------------

std::size_t PlaybackEngine::read_first_frame(std::span<std::uint8_t> buffer, bool rewind_first) {
  source_.raw_block_size(true);
  if (rewind_first) source_.start();
  const std::size_t size = source_.read_frame(buffer);
  source_.start();
  source_.raw_block_size(false);
  return size;
}

void PlaybackEngine::show_first_frame(bool rewind_first) {
  Slot& first = slots_[0];
  first.size = read_first_frame(first.data, rewind_first);
  show_slot(first);
  // Marks frame 0 as already on screen, so idle() does not show it again when play() starts from
  // the beginning.
  last_slot_shown_ = 0;
}

// Runs before the slots are allocated, since their size depends on the result; hence the temporary
// buffer.
void PlaybackEngine::guess_picture_size(int& width, int& height) {
  std::vector<std::uint8_t> first(kGuessBufferBytes);
  const std::size_t size = read_first_frame(first, false);
  mdec::picture_size_from_macroblocks(mdec::count_macroblocks(first, size), width, height);
}

bool PlaybackEngine::allocate_buffers(std::size_t audio_bytes) {
  const std::size_t capacity = std::max(pipeline_.buffer_size() / 4, kMinSlotBytes);
  try {
    for (Slot& slot : slots_storage_) {
      slot.data.assign(capacity, 0);
      slot.size = 0;
    }
    decode_buffer_.assign(capacity, 0);
  } catch (const std::bad_alloc&) {
    // Releases whatever slots were already filled, so a failed opening holds no partial ring.
    free_buffers();
    return false;
  }
  slots_ = slots_storage_;
  decode_size_ = 0;
  shown_frame_bytes_ = 0;
  if (audio_bytes != 0) {
    // Missing sound memory is not fatal: the user is told, has_audio_buffers_ stays false and the
    // movie plays silently.
    try {
      for (AudioBuffer& b : audio_) b.data.assign(audio_bytes, 0);
      has_audio_buffers_ = true;
    } catch (const std::bad_alloc&) {
      for (AudioBuffer& b : audio_) b.data = {};
      front_end_.notify(error_notice(kSoundMemoryMessage));
    }
  }
  return true;
}

void PlaybackEngine::free_buffers() {
  for (Slot& slot : slots_storage_) slot.data = {};
  slots_ = {};
  decode_buffer_ = {};
  decode_size_ = 0;
  shown_frame_bytes_ = 0;
  for (AudioBuffer& b : audio_) b.data = {};
  has_audio_buffers_ = false;
}

// A bad index leaves the current movie alone, but any later failure happens after it has been
// closed.
bool PlaybackEngine::open_entry(int index) {
  if (index < 0 || index >= static_cast<int>(playlist_.size())) return false;
  close_movie();
  const MovieEntry& entry = playlist_[static_cast<std::size_t>(index)];
  const SourceError error = source_.open(entry.path, entry.start, entry.end);
  if (error == SourceError::kOutOfMemory) front_end_.notify(error_notice(kMemoryMessage));
  if (error != SourceError::kNone) {
    loaded_ = false;
    return false;
  }
  playing_ = false;
  const PlayingSpeed speed = PlayingSpeed::of(source_.frame_rate(), source_.rate_divisor());
  set_frame_rate(speed.numerator, speed.denominator);
  frame_count_ = source_.frame_count();
  // With no count known, the placeholder limit applies until the source runs dry and play() or
  // tick() lowers it to the real number.
  frame_limit_ = frame_count_ != 0 ? frame_count_.load() : kUnknownFrameLimit;

  int width = source_.picture_header().width;
  int height = source_.picture_header().height;
  if (width * height == 0) guess_picture_size(width, height);
  picture_header_ = picture_header_for(width, height);
  // The picture keeps its true size while the buffer covers whole macroblocks: a 320x232 picture
  // gets a 320x240 buffer.
  buffer_header_ = picture_header_for(round_up16(width), round_up16(height));
  pipeline_.set_picture_size(width, height);

  if (!allocate_buffers(source_.audio_buffer_size())) {
    source_.close();
    front_end_.notify(error_notice(kMemoryMessage));
    return false;
  }

  front_end_.set_slider_range(static_cast<int>(frame_limit_) - 1);
  front_end_.set_slider_position(0);
  front_end_.enable_slider(frame_limit_ != kUnknownFrameLimit);
  show_total_time();

  front_end_.movie_opened(entry.path);
  frames_read_ = 0;
  frames_shown_ = 0;
  ended_ = false;
  loaded_ = true;
  opened_index_ = index;
  // The display's answer sets a pipeline flag, so it must be known before the first frame is
  // decoded below.
  pipeline_.flags.packed = front_end_.setup_display(picture_header_, buffer_header_);
  front_end_.apply_window_size();
  show_first_frame(false);  // open left the source at its start
  return true;
}

void PlaybackEngine::close_movie() {
  // The timer goes first because tick() uses the wave stream, the source and the slots released
  // below.
  timer_->kill();
  close_audio();
  playing_ = false;
  source_.close();
  if (loaded_) front_end_.release_display();
  free_buffers();
  loaded_ = false;
  opened_index_ = -1;
}

// --- playing ----------------------------------------------------------------------------

void PlaybackEngine::show_slot(Slot& slot) {
  // The frame's bytes and 16 more, in whole 32-bit words, as far as the slot goes.
  decode_size_ = std::min(slot.size + 16, slot.data.size()) / 4 * 4;
  // Kept apart from decode_size_, which includes the extra bytes and so is not zero even for an
  // empty frame.
  shown_frame_bytes_ = slot.size;
  // last_frame() refers to this copy, so it must be filled before decoding; it also outlives the
  // slot's next refill.
  std::memcpy(decode_buffer_.data(), slot.data.data(), decode_size_);
  pipeline_.decode_frame(last_frame());
  front_end_.repaint();
}

void PlaybackEngine::open_audio() {
  if (!has_audio_buffers_ || !wave_opener_) return;
  const platform::WaveFormatEx& f = source_.wave_format();
  platform::PcmFormat format;
  format.sample_rate = f.samples_per_second;
  format.channels = f.channels;
  format.bits_per_sample = 16;
  platform::WaveOpenResult opened = wave_opener_(format, nullptr);
  if (opened.result != platform::WaveResult::ok || !opened.stream) return;  // play without sound
  wave_ = std::move(opened.stream);
  for (AudioBuffer& b : audio_) {
    b.header.set_data(b.data.data(), b.data.size());
    wave_->prepare(b.header);
    // Marked done so that tick() will take up any buffer the loop below leaves without sound.
    b.header.mark_done();
  }
  for (AudioBuffer& b : audio_) {
    const std::size_t n = source_.decode_audio(b.data);
    b.header.set_data(b.data.data(), n);
    if (n != 0) wave_->write(b.header);
  }
}

// Undoes open_audio() in reverse: playback is reset before the headers are unprepared, and the
// stream is closed last.
void PlaybackEngine::close_audio() {
  if (!wave_) return;
  wave_->reset();
  for (AudioBuffer& b : audio_) wave_->unprepare(b.header);
  wave_->close();
  wave_.reset();
}

void PlaybackEngine::play() {
  const std::uint32_t count = frame_count_;
  // With 100 frames and 91 shown, 9 remain and play stops. stop_command() also clears auto_play,
  // without which idle() would call play() again and again. An unknown count of 0 skips the test.
  if (count != 0 && count - frames_shown_ < kMinFramesToPlay) {
    stop_command();
    return;
  }
  if (!loaded_) return;
  paused_ = false;
  front_end_.enter_playing();
  front_end_.enable_slider(false);

  // Stays on for the whole playback, as tick() reads frames too; read_first_frame() switches it
  // off again after a stop.
  source_.raw_block_size(true);
  // Filling begins at frames_read_, so after a seek it starts in the middle of the ring. No slot
  // lock is needed because the timer is not running yet.
  for (std::uint32_t k = 0; k < kReadAhead; ++k) {
    Slot& slot = slots_[frames_read_ % kSlots];
    slot.size = source_.read_frame(slot.data);
    if (slot.size == 0) {
      // The source ran dry while filling: the movie ends with the frames it gave.
      frame_count_ = frame_limit_ = frames_read_.load();
      break;
    }
    ++frames_read_;
  }
  open_audio();

  last_second_shown_ = 0;
  // Set back by the time of the frames already shown, so playback continues from there: 30 frames
  // at 15 per second put the start 2000 ms in the past.
  start_time_ = now_ms() - ms_for_frames(frames_shown_);
  playing_ = true;
  timer_->start(timer_period_, kTimerResolutionMs, [this] { tick(); });
  // With several entries, playing one by hand also makes idle() go on to the next.
  if (playlist_.size() > 1) auto_play = true;
}

void PlaybackEngine::tick() {
  if (paused_) return;
  if (wave_) {
    for (AudioBuffer& b : audio_) {
      if (!b.header.done()) continue;
      const std::size_t n = source_.decode_audio(b.data);
      // The buffer stays done, so the next tick asks for sound again.
      if (n == 0) continue;
      b.header.set_data(b.data.data(), n);
      wave_->write(b.header);
    }
  }
  const std::uint32_t read = frames_read_;
  // The unsigned difference survives a wrap of the millisecond clock. Widening it to signed lets
  // it be compared with the negative times that arise while fewer than kReadAhead frames have been
  // read.
  const auto elapsed = static_cast<std::int64_t>(static_cast<std::uint32_t>(now_ms() - start_time_.load()));
  // A frame is read once the one eight before it is due: at 15 per second, frame 20 waits for the
  // time of frame 12, 800 ms. At most one frame is read per tick.
  if (elapsed < speed().ms_for_frames(static_cast<std::int64_t>(read) - kReadAhead)) return;
  if (read == frame_limit_) {
    timer_->kill();
    return;
  }
  Slot& slot = slots_[read % kSlots];
  std::size_t size;
  {
    // The lock covers data and size together, so show_slot() cannot pair new bytes with an old
    // length.
    std::lock_guard hold(slot.lock);
    size = source_.read_frame(slot.data);
    slot.size = size;
  }
  if (size == 0) {
    // Lowering the limit to the frames really read lets idle() see the end once the clock reaches
    // it.
    frame_count_ = read;
    frame_limit_ = read;
    timer_->kill();
    return;
  }
  frames_read_ = read + 1;
}

bool PlaybackEngine::idle(bool platform_result) {
  if (task_running_) return platform_result;
  if (playing_) {
    if (paused_) return true;
    const std::uint32_t elapsed = now_ms() - start_time_.load();
    if (elapsed / 1000 != last_second_shown_ && !front_end_.full_screen()) {
      last_second_shown_ = elapsed / 1000;
      front_end_.set_status(1, time_text(last_second_shown_));
    }
    // The frame follows from the time, not from the one shown before, so a late idle call skips
    // frames instead of falling behind.
    const std::uint32_t due = speed().frame_due(elapsed);
    if (due < frame_limit_) {
      const std::size_t index = due % kSlots;
      Slot& slot = slots_[index];
      // An unchanged index means the frame is already on screen. If the timer holds the lock,
      // last_slot_shown_ stays as it was and the next idle call tries again.
      if (index != last_slot_shown_ && slot.lock.try_lock()) {
        std::lock_guard hold(slot.lock, std::adopt_lock);
        last_slot_shown_ = index;
        show_slot(slot);
        front_end_.set_slider_position(static_cast<int>(frames_shown_));
        ++frames_shown_;
      }
    } else {
      // Rewinding resets the counters, which play() needs in order to loop from frame 0.
      stop_and_rewind();
      if (loop)
        play();
      else
        ended_ = true;
    }
    return true;
  }
  if (loaded_) {
    // A stopped movie stays on its picture until play() is called, unless auto_play is set.
    if (!ended_) {
      if (!auto_play) return platform_result;
      play();
      return true;
    }
    if (current_index_ >= static_cast<int>(playlist_.size()) - 1) {
      if (close_at_end) {
        close_movie();
        front_end_.request_close();
      }
      return platform_result;
    }
    close_movie();
    ++current_index_;
    // Removing a failed entry moves the following one to the same index, so the next idle call
    // tries that one without advancing.
    if (!open_entry(current_index_)) remove_entry(current_index_);
    return true;
  }
  if (current_index_ < static_cast<int>(playlist_.size())) {
    if (open_entry(current_index_)) {
      if (auto_play) play();
    } else {
      remove_entry(current_index_);
    }
    return true;
  }
  return platform_result;
}

// Follows the branches of idle() in the same order; a change to one needs the matching change in
// the other, or the caller sleeps past work or wakes for none.
std::optional<std::chrono::milliseconds> PlaybackEngine::next_due() const {
  using std::chrono::milliseconds;
  if (task_running_) return std::nullopt;
  if (playing_) {
    if (paused_) return std::nullopt;
    const std::uint32_t elapsed = now_ms() - start_time_.load();
    const bool shows_time = !front_end_.full_screen();
    if (shows_time && elapsed / 1000 != last_second_shown_) return milliseconds(0);
    const PlayingSpeed s = speed();
    const std::uint32_t due = s.frame_due(elapsed);
    // Also covers a frame whose slot was locked: it still counts as not shown, so the retry comes
    // at once.
    if (due >= frame_limit_ || due % kSlots != last_slot_shown_) return milliseconds(0);
    std::uint32_t at = s.first_ms_due(due + 1);
    // Wakes for the frame or the time display, whichever is earlier: at 2300 ms elapsed the next
    // second is at 3000, so the wait is at most 700.
    if (shows_time) at = std::min(at, (elapsed / 1000 + 1) * 1000);
    return milliseconds(at > elapsed ? at - elapsed : 0);
  }
  if (loaded_) {
    if (!ended_) return auto_play ? std::optional(milliseconds(0)) : std::nullopt;
    if (current_index_ >= static_cast<int>(playlist_.size()) - 1)
      return close_at_end ? std::optional(milliseconds(0)) : std::nullopt;
    return milliseconds(0);
  }
  if (current_index_ < static_cast<int>(playlist_.size())) return milliseconds(0);
  return std::nullopt;
}

void PlaybackEngine::remove_entry(int index) {
  if (index >= 0 && index < static_cast<int>(playlist_.size())) playlist_.erase(playlist_.begin() + index);
}

void PlaybackEngine::stop_and_rewind() {
  timer_->kill();
  if (frames_read_ != 0 && ended_) {
    char text[48];
    std::snprintf(text, sizeof text, "Drop Frame %d",
                  static_cast<int>(frames_read_.load()) - static_cast<int>(frames_shown_) - 1);
    front_end_.set_status(0, text);
  }
  playing_ = false;
  frames_read_ = 0;
  frames_shown_ = 0;
  close_audio();
  front_end_.leave_playing();
  show_total_time();
  front_end_.set_status(1, time_text(0));
  front_end_.set_slider_position(0);
  // step_entry() changes current_index_ before calling this, so a movie about to be closed is not
  // decoded once more.
  if (loaded_ && opened_index_ == current_index_) {
    show_first_frame(true);
    // A movie of unknown length may have learned its count by running to the end; only now can the
    // slider get its range.
    if (frame_limit_ != kUnknownFrameLimit) {
      front_end_.set_slider_range(static_cast<int>(frame_limit_) - 1);
      front_end_.enable_slider(true);
    }
  }
}

void PlaybackEngine::seek(std::uint32_t frame) {
  if (!loaded_ || playing_) return;
  source_.raw_block_size(true);
  Slot& first = slots_[0];
  first.size = source_.seek(frame, first.data);
  source_.raw_block_size(false);
  // The frame just read is on screen and the source goes on after it: the next frame to
  // read is the one after (a seek the source could not serve restarts at frame 0).
  frames_read_ = source_.frames_read();
  frames_shown_ = frames_read_ > 0 ? frames_read_ - 1 : 0;
  show_slot(first);
  // The data lies in slot 0, but the frame is recorded under its own ring position: after a seek
  // to frame 25 this is 5, so play() does not show it twice.
  last_slot_shown_ = frames_shown_ % kSlots;
}

// --- commands ---------------------------------------------------------------------------

void PlaybackEngine::toggle_pause() {
  if (!loaded_ || !playing_) return;
  if (paused_) {
    // Moves the start by the length of the pause: started at 1000, paused at 5000 and resumed at
    // 8000 gives 4000, so elapsed time goes on from 4000. This precedes clearing paused_, or
    // tick() could count the pause as playing time.
    start_time_ = start_time_.load() + (now_ms() - pause_time_);
    paused_ = false;
    if (wave_) wave_->restart();
  } else {
    paused_ = true;
    pause_time_ = now_ms();
    if (wave_) wave_->pause();
  }
}

void PlaybackEngine::stop_command() {
  // Cleared first, because idle() would otherwise start the rewound movie again.
  auto_play = false;
  close_at_end = false;
  if (loaded_) stop_and_rewind();
}

void PlaybackEngine::step_entry(int delta) {
  const int target = current_index_ + delta;
  if (target < 0 || target >= static_cast<int>(playlist_.size())) return;
  current_index_ = target;
  ended_ = true;
  stop_and_rewind();
  // With nothing loaded, the next idle call opens the entry now at current_index_.
  if (loaded_) close_movie();
}

void PlaybackEngine::previous_entry() { step_entry(-1); }
void PlaybackEngine::next_entry() { step_entry(+1); }

platform::TaskEnd PlaybackEngine::run_task(const platform::TaskSpec& task_spec,
                                           const platform::TaskWork& work) {
  const TaskScope scope(task_running_);
  return front_end_.task_host().run(task_spec, work);
}

platform::TaskEnd PlaybackEngine::data_check(const std::vector<std::string>& paths, platform::IniFile& ini,
                                             SearchObserver* numbers) {
  close_movie();
  for (const std::string& path : paths) {
    // The work borrows local variables by reference, which holds because run_task() returns only
    // after the work has ended.
    const platform::TaskEnd end = run_task({.title = kDataCheckTitle, .text = "", .cancellable = true},
                                           [&](platform::TaskProgress& progress) {
                                             SearchProgress observer(progress, numbers);
                                             search_movies(path, cd_files_, ini, &observer);
                                           });
    if (end == platform::TaskEnd::Cancelled) return end;
  }
  return platform::TaskEnd::Completed;
}

}  // namespace psx::reelix
