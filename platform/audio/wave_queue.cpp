/*
 * Keeps written buffers in order, counts the bytes pulled from them and reports each finished
 * buffer on a separate thread. A buffer must be prepared before it is written; pulling or dropping
 * it sets its done flag and posts it to the notifier, which runs the callback. WaveQueue and
 * DoneNotifier each have their own mutex, and the queue's may be held while the notifier's is
 * taken. The notifier releases its own before a callback, so the callback can call back into the
 * queue.
 */
#include "platform/audio/wave_queue.h"

#include <algorithm>

namespace psx::platform {

const char* to_string(WaveResult result) {
  switch (result) {
    case WaveResult::ok: return "ok";
    case WaveResult::no_device: return "no usable wave output device";
    case WaveResult::bad_format: return "wave format not supported";
    case WaveResult::not_prepared: return "wave buffer not prepared";
    case WaveResult::still_playing: return "wave buffer still queued";
    case WaveResult::invalid_argument: return "wave buffer without data";
    case WaveResult::closed: return "wave output closed";
  }
  return "unknown wave result";
}

bool is_playable(const PcmFormat& format) {
  return format.bits_per_sample == 16 && (format.channels == 1 || format.channels == 2) &&
         format.sample_rate >= 1000 && format.sample_rate <= 384000;
}

void WaveBufferAccess::set_prepared(WaveBuffer& b, bool on) {
  if (on) {
    b.flags_.fetch_or(WaveBuffer::kPrepared, std::memory_order_acq_rel);
  } else {
    b.flags_.fetch_and(~WaveBuffer::kPrepared, std::memory_order_acq_rel);
  }
}

void WaveBufferAccess::set_queued(WaveBuffer& b) {
  std::uint32_t flags = b.flags_.load(std::memory_order_relaxed);
  // Both flags change in one atomic step, so a polling thread never sees a buffer done and queued
  // at once. A buffer that is prepared and done (3) becomes prepared and queued (6); on failure
  // the exchange reloads flags and the loop tries again.
  while (!b.flags_.compare_exchange_weak(flags, (flags & ~WaveBuffer::kDone) | WaveBuffer::kQueued,
                                         std::memory_order_acq_rel)) {
  }
}

void WaveBufferAccess::set_finished(WaveBuffer& b) {
  std::uint32_t flags = b.flags_.load(std::memory_order_relaxed);
  while (!b.flags_.compare_exchange_weak(flags, (flags & ~WaveBuffer::kQueued) | WaveBuffer::kDone,
                                         std::memory_order_acq_rel)) {
  }
}

// --- DoneNotifier -------------------------------------------------------------------------

DoneNotifier::DoneNotifier(WaveDoneCallback callback) : callback_(std::move(callback)) {
  // Without a callback no thread is started, and post and flush return at once.
  if (callback_) thread_ = std::thread([this] { run(); });
}

DoneNotifier::~DoneNotifier() { stop(); }

void DoneNotifier::post(WaveBuffer& buffer) {
  if (!callback_) return;
  {
    std::lock_guard lock(mutex_);
    pending_.push_back(&buffer);
    ++posted_;
  }
  wake_.notify_one();
}

// Waits for the count posted at the time of the call, so buffers posted later do not prolong it.
// With 5 posted and 3 delivered, it returns after two more deliveries.
void DoneNotifier::flush() {
  if (!callback_ || std::this_thread::get_id() == thread_.get_id()) return;
  std::unique_lock lock(mutex_);
  const std::uint64_t target = posted_;
  delivered_.wait(lock, [&] { return delivered_count_ >= target || !thread_.joinable(); });
}

void DoneNotifier::stop() {
  if (!thread_.joinable()) return;
  if (std::this_thread::get_id() == thread_.get_id()) return;  // a callback closing: see header
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void DoneNotifier::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
    // A stop request alone does not end the loop: buffers still pending are delivered first.
    if (pending_.empty()) return;  // stopping with nothing left
    WaveBuffer* buffer = pending_.front();
    pending_.pop_front();
    lock.unlock();
    callback_(*buffer);
    lock.lock();
    // Counted only after the callback has returned, so a flush also waits for a callback that is
    // still running.
    ++delivered_count_;
    delivered_.notify_all();
  }
}

// --- WaveQueue ----------------------------------------------------------------------------

WaveQueue::WaveQueue(const PcmFormat& format, WaveDoneCallback callback)
    : format_(format), notifier_(std::move(callback)) {}

WaveResult WaveQueue::prepare(WaveBuffer& buffer) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return WaveResult::closed;
    if (buffer.queued()) return WaveResult::still_playing;
    WaveBufferAccess::set_prepared(buffer, true);
  }
  return WaveResult::ok;
}

WaveResult WaveQueue::unprepare(WaveBuffer& buffer) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return WaveResult::closed;
    if (buffer.queued()) return WaveResult::still_playing;
    WaveBufferAccess::set_prepared(buffer, false);
  }
  // The caller may free the buffer next; its last notification must be out first.
  notifier_.flush();
  return WaveResult::ok;
}

WaveResult WaveQueue::write(WaveBuffer& buffer) {
  std::lock_guard lock(mutex_);
  if (closed_) return WaveResult::closed;
  if (!buffer.prepared()) return WaveResult::not_prepared;
  if (buffer.queued()) return WaveResult::still_playing;
  // A buffer with no data and length 0 passes; the next pull that reaches it finishes it without
  // calling the sink.
  if (buffer.data() == nullptr && buffer.length() != 0) return WaveResult::invalid_argument;
  WaveBufferAccess::set_queued(buffer);
  queue_.push_back(&buffer);
  queued_bytes_ += buffer.length();
  return WaveResult::ok;
}

void WaveQueue::pause(Clock now) {
  std::lock_guard lock(mutex_);
  if (paused_) return;
  // Must come before paused_ is set, because interpolated_locked answers with the old
  // frozen_frames_ once the queue is paused.
  frozen_frames_ = interpolated_locked(now);
  paused_ = true;
}

void WaveQueue::restart(Clock now) {
  std::lock_guard lock(mutex_);
  if (!paused_) return;
  paused_ = false;
  // Go on from the frozen position instead of jumping to the end of the last pull.
  const std::uint64_t frozen_bytes = frozen_frames_ * format_.block_align();
  // The unplayed rest of the last pull becomes a pull of its own. With 4-byte frames, 8000 bytes
  // played and a freeze at frame 1500, it starts at byte 6000 and holds 2000, so the position runs
  // on from 1500 to at most 2000.
  pull_start_bytes_ = frozen_bytes;
  pull_bytes_ = played_bytes_ - frozen_bytes;
  pull_time_ = now;
}

void WaveQueue::reset(Clock now) {
  drop_all(now);
  // Flushed after drop_all has released mutex_: a callback may call write, which takes that mutex,
  // and would otherwise block the flush for good.
  notifier_.flush();
}

void WaveQueue::drop_all(Clock now) {
  std::lock_guard lock(mutex_);
  while (!queue_.empty()) finish_front_locked();
  queued_bytes_ = 0;
  played_bytes_ = pull_start_bytes_ = pull_bytes_ = 0;
  pull_time_ = now;
  frozen_frames_ = 0;
  paused_ = false;
}

void WaveQueue::close(Clock now) {
  reset(now);
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  notifier_.stop();
}

bool WaveQueue::paused() const {
  std::lock_guard lock(mutex_);
  return paused_;
}

bool WaveQueue::empty() const {
  std::lock_guard lock(mutex_);
  return queue_.empty();
}

std::size_t WaveQueue::queued_bytes() const {
  std::lock_guard lock(mutex_);
  return queued_bytes_;
}

std::uint64_t WaveQueue::played_frames() const {
  std::lock_guard lock(mutex_);
  return played_bytes_ / format_.block_align();
}

std::uint64_t WaveQueue::interpolated_frames(Clock now) const {
  std::lock_guard lock(mutex_);
  return interpolated_locked(now);
}

std::uint64_t WaveQueue::interpolated_locked(Clock now) const {
  if (paused_) return frozen_frames_;
  const std::uint64_t align = format_.block_align();
  // A time before the last pull counts as no time elapsed, so the position does not fall below
  // that pull's start.
  const auto elapsed_ns = static_cast<std::uint64_t>(std::max<std::int64_t>(0, (now - pull_time_).count()));
  // Cap before multiplying: one pull lasts milliseconds, never hours.
  const std::uint64_t capped_ns = std::min<std::uint64_t>(elapsed_ns, 3'600'000'000'000ull);
  // 10 ms at 44100 Hz gives 441 frames. With the cap, even 384000 Hz keeps the product near
  // 1.4e18, which fits in 64 bits.
  const std::uint64_t since = capped_ns * format_.sample_rate / 1'000'000'000ull;
  return pull_start_bytes_ / align + std::min(since, pull_bytes_ / align);
}

// The caller holds mutex_ and has checked that the queue is not empty. The offset belongs to the
// front buffer, so it returns to 0 for the next one, and the done flag is set before the post so
// that the callback finds it set.
void WaveQueue::finish_front_locked() {
  WaveBuffer& buffer = *queue_.front();
  queue_.pop_front();
  front_offset_ = 0;
  WaveBufferAccess::set_finished(buffer);
  notifier_.post(buffer);
}

}  // namespace psx::platform
