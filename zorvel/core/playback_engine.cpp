/*
 * Plays an open stream on a worker thread, with the sound as the clock. run() takes one sector at
 * a time: audio goes to the wave queue and advances the StreamClock, while movie sectors collect
 * in the gatherer until frame_complete decides whether to show or drop the picture. Stops and
 * seeks arrive as atomic flags; a stop is noticed between sectors and inside the waits, a seek
 * when a frame is complete. The source belongs to the worker until running_ becomes false.
 */
#include "zorvel/core/playback_engine.h"

#include <algorithm>
#include <chrono>

#include "zorvel/core/messages.h"

namespace psx::zorvel {

namespace {
// The wait for a frame's moment sleeps until the sound should have reached it, as the
// device's rate says, then looks at the position again. The position may lag or run on a
// test clock, so no sleep is longer than kLongestWait (nor shorter than kShortestWait).
constexpr std::chrono::microseconds kShortestWait{500};
constexpr std::chrono::microseconds kLongestWait{10000};

std::chrono::microseconds time_to_moment(std::uint32_t position, std::uint32_t frame_time,
                                         std::uint32_t rate) {
  // Needs a moment that is not yet reached, or the unsigned subtraction would wrap. With position
  // 10000, frame time 12205 and rate 37800, 189 samples remain, which is 5000 microseconds.
  const std::uint64_t samples = frame_time - (position + 2016u);
  const auto us = std::chrono::microseconds(rate == 0 ? kLongestWait.count()
                                                      : static_cast<std::int64_t>(samples * 1000000u / rate));
  return std::clamp(us, kShortestWait, kLongestWait);
}
}  // namespace

PlaybackEngine::PlaybackEngine(StreamSource& source, const FrameDecoder& decoder, PictureTarget& target,
                               platform::WaveOpener opener, FrontEnd& front_end,
                               std::function<void()> close_stream)
    : source_(source),
      decoder_(decoder),
      target_(target),
      front_end_(front_end),
      close_stream_(std::move(close_stream)),
      wave_(std::move(opener)) {}

PlaybackEngine::~PlaybackEngine() { stop(); }

void PlaybackEngine::start() {
  if (running() || !source_.is_open()) return;
  // The finished thread is still joinable, and assigning a new one over it would terminate the
  // program.
  if (thread_.joinable()) thread_.join();  // a run that ended by itself
  stop_requested_.store(false, std::memory_order_release);
  // Set before the thread exists, so running() is true as soon as start() returns and a second
  // start() does nothing.
  running_.store(true, std::memory_order_release);
  thread_ = std::thread([this] { run(); });
}

void PlaybackEngine::stop() {
  {
    // Setting the flag under the mutex keeps the notification from falling between the waiter's
    // check of the flag and its sleep, where it would be lost.
    std::lock_guard lock(wake_mutex_);
    stop_requested_.store(true, std::memory_order_release);
  }
  wake_.notify_all();
  // A thread cannot join itself, so a call from the playback thread only leaves the request.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void PlaybackEngine::wait() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void PlaybackEngine::request_seek(std::uint32_t frame) {
  // The first run may be building the index on the playback thread right now.
  if (frame >= source_.index().seekable_frames()) return;
  // The target is stored before the flag that announces it, so the playback thread never sees a
  // request without its frame. Of several requests made before a frame completes, the last target
  // wins.
  seek_target_.store(frame, std::memory_order_release);
  seek_requested_.store(true, std::memory_order_release);
}

PlaybackStats PlaybackEngine::stats() const { return {frames_shown_.load(), audio_sectors_.load()}; }

void PlaybackEngine::run() {
  const ProbeResult& probe = source_.probe();
  if (wave_.open(probe.rate, probe.channels) != platform::WaveResult::ok) {
    front_end_.notify(error_notice(kWaveOpenFailed));
    // The stream is closed before running_ is cleared, because from then on the owner may use the
    // source itself.
    if (close_stream_) close_stream_();
    running_.store(false, std::memory_order_release);
    front_end_.run_ended(false);
    return;
  }
  front_end_.playing_changed(true);

  FrameIndex& index = source_.index();
  const bool building = !index.indexed;
  // Play at or past the last frame starts over: with 100 frames, current_frame is 99 when the last
  // one is on display and 100 after a run has completed it.
  if (!building && index.current_frame + 1 >= index.frame_count) {
    index.current_frame = 0;
    source_.rewind();
  }
  if (building) index.frame_count = 0;
  // Taken after a possible rewind; finish_index uses it to tell whether this run covered the whole
  // stream.
  const std::uint32_t run_start = source_.next_sector();
  std::uint32_t audio_read = 0;

  seek_requested_.store(false);
  dragging_.store(false);
  last_interval_.store(0);
  frames_shown_.store(0);
  audio_sectors_.store(0);
  StreamClock clock(xa::zorvel::samples_per_sector(probe.channels));
  SmoothPacer pacer;
  std::uint32_t frame_time = 0;
  gatherer_.reset();
  std::array<std::uint8_t, xa::kSoundGroupsSize> groups;
  std::array<std::uint8_t, kFrameDataSize> data;

  bool end_of_stream = false;
  while (keep_playing()) {
    if (source_.read_sector_header() == 0) {
      end_of_stream = true;
      break;
    }
    const XaSubheader sector = source_.subheader();
    switch (kind_of(sector)) {
      case SectorKind::Audio:
        source_.read_audio_body(groups);
        // Waiting for a buffer holds reading back to the speed of the sound. The predicate lets a
        // stop end the wait.
        if (!wave_.wait_for_free_buffer([this] { return keep_playing(); })) break;
        wave_.queue_sector(groups);
        audio_sectors_.fetch_add(1);
        ++audio_read;
        // Sets the time per sector from the spacing just seen: in stereo, seven movie sectors
        // since the last audio sector give 2016 / 8 = 252 samples each.
        clock.audio_sector();
        break;
      case SectorKind::Movie: {
        clock.movie_sector();
        source_.read_movie_body(data);
        const StrSectorHeader& h = source_.movie_header();
        if (h.sector_index == 0) {
          // Reading has already moved past this sector, so the frame's start is one less than the
          // next sector.
          if (building) index.add_frame(source_.next_sector() - 1);
          // Kept from the frame's first sector, because the clock moves on while the rest of the
          // frame is read.
          frame_time = clock.frame_time();
        }
        if (gatherer_.add(h, data)) frame_complete(clock, pacer, frame_time);
        clock.other_sector_done();
        break;
      }
      case SectorKind::Other:
        source_.skip_body();
        clock.other_sector_done();
        break;
    }
    // Tested after the body has been handled, so the closing sector's sound or picture is still
    // used.
    if (ends_stream(sector)) {
      end_of_stream = true;
      break;
    }
  }

  if (end_of_stream) {
    finish_index(building, run_start, audio_read);
    // The sound still queued plays out before the device is closed.
    wave_.wait_until_drained([this] { return keep_playing(); });
  }
  if (source_.reading_from_disc() && source_.aspi() != nullptr) source_.aspi()->restore_block_size();
  wave_.close();
  front_end_.playing_changed(false);
  // Cleared before run_ended, so a front end that reacts to it finds the engine stopped. A start()
  // made then still joins this thread first.
  running_.store(false, std::memory_order_release);
  front_end_.run_ended(end_of_stream);
}

// An index built by a run is usable only when the run read the stream from its first
// sector; otherwise it is dropped and the stream rewound, so the next run builds it.
void PlaybackEngine::finish_index(bool building, std::uint32_t run_start, std::uint32_t audio_read) {
  if (!building) return;
  FrameIndex& index = source_.index();
  if (run_start != 0) {
    index.clear();
    source_.rewind();
    return;
  }
  index.audio_sectors = audio_read;
  index.publish();
  front_end_.index_completed(index.frame_count);
}

void PlaybackEngine::frame_complete(const StreamClock& clock, SmoothPacer& pacer, std::uint32_t frame_time) {
  if (smooth()) {
    // Due while the lead exceeds the last interval: stream time 50000 at position 44000 leads by
    // 6000, enough for an interval of 2520.
    const bool due = pacer.frame_due(wave_.position(), clock.stream_time());
    last_interval_.store(pacer.last_interval(), std::memory_order_release);
    if (due) {
      show_when_due(frame_time);
    } else {
      dropped_.fetch_add(1);
    }
    pacer.shown(due);
  } else {
    if (queue_allows_frame(wave_.queued())) {
      decode_and_show();
    } else {
      dropped_.fetch_add(1);
    }
    // Keeps the first frame after a change back to Smooth from measuring an interval from an
    // outdated position.
    pacer.shown(false);
  }
  FrameIndex& index = source_.index();
  if (!dragging_.load(std::memory_order_acquire) && index.indexed)
    front_end_.seek_position(index.current_frame);
  // From here current_frame names the next frame to complete; a seek then overwrites it, so the
  // target itself is not counted past.
  ++index.current_frame;
  if (seek_requested_.exchange(false)) {
    const std::uint32_t target = seek_target_.load(std::memory_order_acquire);
    index.current_frame = target;
    dragging_.store(false, std::memory_order_release);
    source_.seek_to_frame(target);
  }
}

void PlaybackEngine::show_when_due(std::uint32_t frame_time) {
  // Decoding comes before the wait, so the time it takes does not delay the picture.
  decode_frame(decoder_, gatherer_.frame(), geometry_, target_);
  for (;;) {
    const std::uint32_t position = wave_.position();
    if (SmoothPacer::moment_reached(position, frame_time)) break;
    std::unique_lock lock(wake_mutex_);
    // True means a stop was asked; the picture is already decoded, so it is still shown and
    // counted.
    if (wake_.wait_for(lock, time_to_moment(position, frame_time, wave_.rate()),
                       [this] { return !keep_playing(); }))
      break;
  }
  target_.show_picture();
  frames_shown_.fetch_add(1);
}

void PlaybackEngine::decode_and_show() {
  decode_frame(decoder_, gatherer_.frame(), geometry_, target_);
  target_.show_picture();
  frames_shown_.fetch_add(1);
}

}  // namespace psx::zorvel
