// Wave output: 16-bit PCM handed over in caller-owned buffers, each reported done once it
// has been played, with a playing position counted in the stream's own samples.
//
// Threading
// - Every operation may be called from any thread; a stream serialises them internally.
// - Done notifications come from a thread of the backend (never the caller's), one call per
//   written buffer, in the order the buffers were written. No lock of the stream is held
//   while the callback runs, so the callback may prepare, write, query the position, pause
//   or restart. Unprepare, reset and close wait for pending notifications; called from
//   the callback they skip that wait (close then leaves the thread's end to the
//   destructor, which must run on another thread).
// - A buffer's done flag is set before its callback runs; a thread that polls the flag
//   instead of using a callback may reuse the buffer as soon as it sees the flag.
// - Unprepare, reset and close return only after every notification due so far has been
//   delivered, so after reset (or close) the callback has seen every buffer, and a buffer
//   may be freed after unprepare. Do not call them while holding a lock that the callback
//   takes.
//
// Ownership: the caller owns each WaveBuffer and the bytes it points to; both must stay
// alive and unchanged from write until the buffer is done (or reset/close returned).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace psx::platform {

// The stream format: PCM, 16 bits per sample, interleaved channels.
struct PcmFormat {
  std::uint32_t sample_rate = 44100;
  std::uint16_t channels = 2;
  std::uint16_t bits_per_sample = 16;

  std::uint32_t block_align() const { return channels * (bits_per_sample / 8u); }
  std::uint32_t bytes_per_second() const { return sample_rate * block_align(); }
};

enum class WaveResult {
  ok,
  no_device,         // no usable output device (open)
  bad_format,        // format the backend cannot play (open)
  not_prepared,      // write of a buffer that was not prepared
  still_playing,     // the buffer is queued (write, prepare, unprepare)
  invalid_argument,  // a buffer without data but with a length
  closed,            // the stream was closed
};

const char* to_string(WaveResult result);

// One block of PCM handed to a stream, like a wave header: data, length and state flags.
class WaveBuffer {
 public:
  WaveBuffer() = default;
  WaveBuffer(const void* data, std::size_t length_bytes) { set_data(data, length_bytes); }
  WaveBuffer(const WaveBuffer&) = delete;
  WaveBuffer& operator=(const WaveBuffer&) = delete;

  // Only while the buffer is not queued.
  void set_data(const void* data, std::size_t length_bytes) {
    data_ = static_cast<const std::byte*>(data);
    length_ = length_bytes;
  }
  const std::byte* data() const { return data_; }
  std::size_t length() const { return length_; }

  bool done() const { return (flags_.load(std::memory_order_acquire) & kDone) != 0; }
  bool prepared() const { return (flags_.load(std::memory_order_acquire) & kPrepared) != 0; }
  bool queued() const { return (flags_.load(std::memory_order_acquire) & kQueued) != 0; }
  // Callers mark fresh buffers done to treat them as free, as the players do at start.
  void mark_done() { flags_.fetch_or(kDone, std::memory_order_release); }

  std::uintptr_t user = 0;  // the caller's tag; the stream never touches it

 private:
  friend class WaveBufferAccess;
  static constexpr std::uint32_t kDone = 1;
  static constexpr std::uint32_t kPrepared = 2;
  static constexpr std::uint32_t kQueued = 4;

  const std::byte* data_ = nullptr;
  std::size_t length_ = 0;
  std::atomic<std::uint32_t> flags_{0};
};

using WaveDoneCallback = std::function<void(WaveBuffer&)>;

// An open output stream.
class WaveOut {
 public:
  virtual ~WaveOut() = default;

  virtual const PcmFormat& format() const = 0;
  virtual WaveResult prepare(WaveBuffer& buffer) = 0;
  virtual WaveResult unprepare(WaveBuffer& buffer) = 0;
  // Queues a prepared buffer behind the ones already queued; clears its done flag.
  virtual WaveResult write(WaveBuffer& buffer) = 0;
  // Sample frames played since open or the last reset (a frame holds every channel).
  virtual std::uint64_t position() const = 0;
  // Pausing keeps the queue and freezes the position; writes while paused are queued.
  virtual WaveResult pause() = 0;
  virtual WaveResult restart() = 0;
  // Drops every queued buffer (all come back done), sets the position to 0 and ends a pause.
  virtual WaveResult reset() = 0;
  // Resets, then releases the device. Later calls answer `closed`. Idempotent.
  virtual void close() = 0;
};

struct WaveOpenResult {
  WaveResult result = WaveResult::no_device;
  std::unique_ptr<WaveOut> stream;  // set exactly when result is ok
  std::string detail;               // the backend's own words on a failure, for logs
};

// How a player opens its output; tests hand in a capture sink or a failing opener.
using WaveOpener = std::function<WaveOpenResult(const PcmFormat&, WaveDoneCallback)>;

// Checks what every backend needs: 16-bit PCM, one or two channels, a sane rate.
bool is_playable(const PcmFormat& format);

}  // namespace psx::platform
