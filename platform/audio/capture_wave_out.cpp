/*
 * Turns elapsed clock time into played frames: catch_up_locked measures how far the clock moved,
 * pulls that many bytes from the WaveQueue and appends them to the log. write, position, the
 * control calls and the pump thread all go through it under time_mutex_, so whoever comes first
 * plays the elapsed time and the next finds less or nothing left. write and restart wake the pump,
 * which sleeps without a time limit while the queue is empty or paused.
 */
#include "platform/audio/capture_wave_out.h"

#include <algorithm>

#include "formats/byte_order.h"

namespace psx::platform {

namespace {
// Longer steps are cut so that rate x milliseconds stays far inside 64 bits.
constexpr std::uint64_t kMaxStepMs = 24ull * 3600 * 1000;
constexpr auto kPumpTick = std::chrono::milliseconds(1);

WaveQueue::Clock to_queue_time(std::uint64_t ms) {
  return std::chrono::milliseconds(static_cast<std::int64_t>(ms));
}
}  // namespace

// --- CaptureLog ---------------------------------------------------------------------------

std::vector<std::byte> CaptureLog::bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

std::vector<std::int16_t> CaptureLog::samples() const {
  std::lock_guard lock(mutex_);
  // An odd last byte is left out: 5 bytes give 2 samples.
  std::vector<std::int16_t> out(bytes_.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<std::int16_t>(read_le16(&bytes_[2 * i]));
  }
  return out;
}

std::vector<PcmFormat> CaptureLog::opened_formats() const {
  std::lock_guard lock(mutex_);
  return formats_;
}

// Runs inside catch_up_locked with the stream's time_mutex_ held. Streams that share a log add
// their pieces in the order they get this lock.
void CaptureLog::append(std::span<const std::byte> bytes) {
  std::lock_guard lock(mutex_);
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void CaptureLog::note_open(const PcmFormat& format) {
  std::lock_guard lock(mutex_);
  formats_.push_back(format);
}

// --- CaptureWaveOut -----------------------------------------------------------------------

namespace {

// Keeps a null log null, which is what makes the discarding opener discard; open() swaps in a
// fresh log before it comes here.
WaveOpenResult open_capture(const PcmFormat& format, WaveDoneCallback on_done,
                            std::shared_ptr<CaptureLog> log, const MillisecondClock* clock) {
  WaveOpenResult result;
  if (!is_playable(format)) {
    result.result = WaveResult::bad_format;
    return result;
  }
  // Noted after the format check, so refused formats are not listed, and before log is moved into
  // the stream.
  if (log) log->note_open(format);
  const MillisecondClock& time = clock != nullptr ? *clock : SystemClock::instance();
  result.stream = std::make_unique<CaptureWaveOut>(format, std::move(on_done), std::move(log), time);
  result.result = WaveResult::ok;
  return result;
}

}  // namespace

WaveOpenResult CaptureWaveOut::open(const PcmFormat& format, WaveDoneCallback on_done,
                                    std::shared_ptr<CaptureLog> log, const MillisecondClock* clock) {
  if (!log) log = std::make_shared<CaptureLog>();
  return open_capture(format, std::move(on_done), std::move(log), clock);
}

WaveOpener CaptureWaveOut::discarding_opener(const MillisecondClock* clock) {
  return [clock](const PcmFormat& format, WaveDoneCallback on_done) {
    return open_capture(format, std::move(on_done), nullptr, clock);
  };
}

WaveOpener CaptureWaveOut::opener(std::shared_ptr<CaptureLog> log, const MillisecondClock* clock) {
  // The opener shares ownership of the log but holds the clock as a bare pointer, so the clock
  // must outlive the opener's streams.
  return [log = std::move(log), clock](const PcmFormat& format, WaveDoneCallback on_done) {
    return open(format, std::move(on_done), log, clock);
  };
}

CaptureWaveOut::CaptureWaveOut(const PcmFormat& format, WaveDoneCallback on_done,
                               std::shared_ptr<CaptureLog> log, const MillisecondClock& clock)
    : log_(std::move(log)), clock_(clock), queue_(format, std::move(on_done)), last_ms_(clock.now_ms64()) {
  // Started in the body because pump() uses the mutexes, the queue and last_ms_, which must all be
  // constructed by then.
  pump_thread_ = std::thread([this] { pump(); });
}

CaptureWaveOut::~CaptureWaveOut() { close(); }

// Frames are rate x ms / 1000 with the rest carried over. At 37800 Hz a 7 ms step gives 264600:
// 264 frames, remainder 600. The next gives 265200: 265 frames, remainder 200.
void CaptureWaveOut::catch_up_locked(std::uint64_t now_ms) const {
  if (closed_ || now_ms <= last_ms_) return;
  const std::uint64_t elapsed = now_ms - last_ms_;
  // Moved on before the idle check below, so time spent empty or paused is dropped rather than
  // played later.
  last_ms_ = now_ms;
  if (queue_.paused() || queue_.empty()) {
    remainder_ = 0;
    return;
  }
  const PcmFormat& format = queue_.format();
  const std::uint64_t scaled = std::min(elapsed, kMaxStepMs) * format.sample_rate + remainder_;
  const std::uint64_t frames = scaled / 1000;
  remainder_ = scaled % 1000;
  const std::uint64_t wanted = frames * format.block_align();
  const std::size_t pulled = queue_.pull(static_cast<std::size_t>(wanted), to_queue_time(now_ms),
                                         [this](std::span<const std::byte> piece) {
                                           if (log_) log_->append(piece);
                                         });
  if (pulled < wanted) remainder_ = 0;  // ran dry: the rest of the step was silence
}

WaveResult CaptureWaveOut::prepare(WaveBuffer& buffer) { return queue_.prepare(buffer); }

WaveResult CaptureWaveOut::unprepare(WaveBuffer& buffer) { return queue_.unprepare(buffer); }

WaveResult CaptureWaveOut::write(WaveBuffer& buffer) {
  WaveResult result;
  {
    std::lock_guard lock(time_mutex_);
    if (closed_) return WaveResult::closed;
    // Must come before the new buffer is queued, or time that passed while the queue was empty
    // would be played out of it.
    catch_up_locked(clock_.now_ms64());
    result = queue_.write(buffer);
  }
  kick_pump();
  return result;
}

std::uint64_t CaptureWaveOut::position() const {
  std::lock_guard lock(time_mutex_);
  catch_up_locked(clock_.now_ms64());
  return queue_.played_frames();
}

WaveResult CaptureWaveOut::pause() {
  std::lock_guard lock(time_mutex_);
  if (closed_) return WaveResult::closed;
  // One clock reading serves both calls, so the queue pauses at the very moment up to which it was
  // played.
  const std::uint64_t now_ms = clock_.now_ms64();
  catch_up_locked(now_ms);
  queue_.pause(to_queue_time(now_ms));
  return WaveResult::ok;
}

WaveResult CaptureWaveOut::restart() {
  {
    std::lock_guard lock(time_mutex_);
    if (closed_) return WaveResult::closed;
    const std::uint64_t now_ms = clock_.now_ms64();
    catch_up_locked(now_ms);  // moves the mark on without playing: paused time is not banked
    queue_.restart(to_queue_time(now_ms));
  }
  kick_pump();
  return WaveResult::ok;
}

WaveResult CaptureWaveOut::reset() {
  {
    std::lock_guard lock(time_mutex_);
    if (closed_) return WaveResult::closed;
    const std::uint64_t now_ms = clock_.now_ms64();
    catch_up_locked(now_ms);
    queue_.drop_all(to_queue_time(now_ms));
    remainder_ = 0;
  }
  // Outside time_mutex_: a callback that writes needs it.
  queue_.flush_notifications();
  return WaveResult::ok;
}

void CaptureWaveOut::close() {
  {
    std::lock_guard lock(time_mutex_);
    if (closed_) return;
    catch_up_locked(clock_.now_ms64());
    // Set after the last catch-up, which does nothing once closed_ is true.
    closed_ = true;
  }
  {
    std::lock_guard lock(pump_mutex_);
    pump_stop_ = true;
  }
  pump_wake_.notify_one();
  // Joined with no lock held, since the pump needs both mutexes to finish its pass.
  if (pump_thread_.joinable()) pump_thread_.join();
  queue_.close(to_queue_time(clock_.now_ms64()));
}

void CaptureWaveOut::kick_pump() {
  {
    std::lock_guard lock(pump_mutex_);
    // The flag stays set until the pump has waited, so a kick that arrives during a catch-up makes
    // the next wait return at once.
    pump_kicked_ = true;
  }
  pump_wake_.notify_one();
}

void CaptureWaveOut::pump() {
  std::unique_lock lock(pump_mutex_);
  while (!pump_stop_) {
    // Released while playing, so the pump does not hold both mutexes at once and a kick need not
    // wait for a catch-up.
    lock.unlock();
    bool idle;
    {
      std::lock_guard time_lock(time_mutex_);
      catch_up_locked(clock_.now_ms64());
      idle = queue_.empty() || queue_.paused();
    }
    lock.lock();
    if (idle) {
      // No timeout is needed: an empty or paused queue starts to play through write or restart,
      // and both kick.
      pump_wake_.wait(lock, [&] { return pump_stop_ || pump_kicked_; });
    } else {
      pump_wake_.wait_for(lock, kPumpTick, [&] { return pump_stop_ || pump_kicked_; });
    }
    pump_kicked_ = false;
  }
}

}  // namespace psx::platform
