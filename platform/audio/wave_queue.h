// What every wave backend shares: the queue of written buffers, their flags, the count of
// bytes played, and the thread that delivers done notifications without holding a lock.
// Backends differ only in who pulls bytes out of the queue and when.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "platform/audio/wave_out.h"

namespace psx::platform {

// The one place that changes a buffer's flags.
class WaveBufferAccess {
 public:
  static void set_prepared(WaveBuffer& b, bool on);
  static void set_queued(WaveBuffer& b);    // queued on, done off
  static void set_finished(WaveBuffer& b);  // queued off, done on
};

// Delivers done callbacks on its own thread, in posting order, with no lock held.
class DoneNotifier {
 public:
  explicit DoneNotifier(WaveDoneCallback callback);
  ~DoneNotifier();
  DoneNotifier(const DoneNotifier&) = delete;
  DoneNotifier& operator=(const DoneNotifier&) = delete;

  void post(WaveBuffer& buffer);
  // Returns once everything posted before the call was delivered. Does not wait when
  // called from the delivering thread itself (a callback), which would wait forever.
  void flush();
  // Delivers what is pending and ends the thread.
  void stop();

 private:
  void run();

  WaveDoneCallback callback_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable delivered_;
  std::deque<WaveBuffer*> pending_;
  std::uint64_t posted_ = 0;
  std::uint64_t delivered_count_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

class WaveQueue {
 public:
  using Clock = std::chrono::nanoseconds;  // a point on the backend's clock

  WaveQueue(const PcmFormat& format, WaveDoneCallback callback);

  const PcmFormat& format() const { return format_; }

  WaveResult prepare(WaveBuffer& buffer);
  WaveResult unprepare(WaveBuffer& buffer);
  WaveResult write(WaveBuffer& buffer);
  void pause(Clock now);
  void restart(Clock now);
  void reset(Clock now);  // drop_all, then flush_notifications
  void drop_all(Clock now);
  void flush_notifications() { notifier_.flush(); }
  // Returns every buffer and stops the notifier; the queue is unusable afterwards.
  void close(Clock now);

  bool paused() const;
  bool empty() const;
  std::size_t queued_bytes() const;
  std::uint64_t played_frames() const;  // exact count of bytes pulled, in frames
  // Frames played estimated between two pulls: the last pull's start plus the time since
  // it, capped at what that pull took. For devices that pull in blocks.
  std::uint64_t interpolated_frames(Clock now) const;

  // Pulls up to max_bytes of queued PCM (nothing while paused), handing each contiguous
  // piece to sink(std::span<const std::byte>) under the queue's lock; finished buffers
  // are marked done and posted. Returns the bytes pulled.
  template <typename Sink>
  std::size_t pull(std::size_t max_bytes, Clock now, Sink&& sink);

 private:
  void finish_front_locked();
  std::uint64_t interpolated_locked(Clock now) const;

  const PcmFormat format_;
  mutable std::mutex mutex_;
  std::deque<WaveBuffer*> queue_;
  std::size_t front_offset_ = 0;
  std::size_t queued_bytes_ = 0;
  std::uint64_t played_bytes_ = 0;
  bool paused_ = false;
  bool closed_ = false;
  // Last pull, for interpolation.
  std::uint64_t pull_start_bytes_ = 0;
  std::uint64_t pull_bytes_ = 0;
  Clock pull_time_{0};
  std::uint64_t frozen_frames_ = 0;  // position while paused
  DoneNotifier notifier_;
};

template <typename Sink>
std::size_t WaveQueue::pull(std::size_t max_bytes, Clock now, Sink&& sink) {
  std::lock_guard lock(mutex_);
  if (paused_ || closed_) return 0;
  std::size_t pulled = 0;
  while (!queue_.empty()) {
    WaveBuffer& front = *queue_.front();
    const std::size_t left = front.length() - front_offset_;
    const std::size_t n = std::min(left, max_bytes - pulled);
    if (n > 0) {
      sink(std::span<const std::byte>(front.data() + front_offset_, n));
      front_offset_ += n;
      pulled += n;
    }
    if (front_offset_ < front.length()) break;
    finish_front_locked();
  }
  queued_bytes_ -= pulled;
  pull_start_bytes_ = played_bytes_;
  pull_bytes_ = pulled;
  pull_time_ = now;
  played_bytes_ += pulled;
  return pulled;
}

}  // namespace psx::platform
