// The players' audio output: eight buffers on one wave output stream, each carrying one
// decoded audio sector (8064 bytes), a write index, and the count of buffers handed to the
// device and not yet reported done.
//
// Threads: one thread (the playback thread) opens, queues and closes; the device's done
// notifications come from the backend's thread and only decrement the queued count, which
// is atomic. queued(), position() and buffer_samples() may be read from any thread.
// Ownership: the queue owns its buffers and the stream; both live from open() to close().
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "formats/xa_adpcm_zorvel.h"
#include "platform/audio/wave_out.h"

namespace psx::platform {

class WaveRing {
 public:
  static constexpr int kBufferCount = 8;
  static constexpr std::size_t kBufferBytes = 16384;  // allocated; each holds one sector

  explicit WaveRing(platform::WaveOpener opener);
  ~WaveRing();
  WaveRing(const WaveRing&) = delete;
  WaveRing& operator=(const WaveRing&) = delete;

  // Opens 16-bit PCM at `rate` with 1 or 2 channels, prepares the eight buffers, sets the
  // queued count, the write index and the ADPCM history to 0 and resets the device.
  platform::WaveResult open(std::uint32_t rate, int channels);
  bool is_open() const { return stream_ != nullptr; }
  // Resets the device (queued sound is dropped), unprepares the buffers, closes.
  void close();

  // Decodes one audio sector into the buffer at the write index (the channel mode given
  // to open), hands it to the device and advances the write index.
  platform::WaveResult queue_sector(std::span<const std::uint8_t, xa::kSoundGroupsSize> groups);
  // The same with a buffer of silence.
  platform::WaveResult queue_silence();

  int queued() const { return queued_.load(std::memory_order_acquire); }
  int write_index() const { return write_index_; }
  int channels() const { return channels_; }
  std::uint32_t rate() const { return rate_; }
  // Sample frames played since open, cut to 32 bits as the pacing arithmetic takes them.
  std::uint32_t position() const;
  // The 4032 values of buffer `index` (0..7) as last decoded.
  std::span<const std::int16_t> buffer_samples(int index) const;
  xa::zorvel::SoundHistory& history() { return history_; }

  // Blocks while all eight buffers are queued. Returns false, without waiting further,
  // once `keep_waiting` answers false (it is asked at least every few milliseconds).
  bool wait_for_free_buffer(const std::function<bool()>& keep_waiting);
  // Blocks until no buffer is queued, or `keep_waiting` answers false.
  bool wait_until_drained(const std::function<bool()>& keep_waiting);

 private:
  platform::WaveResult hand_over();
  void on_done();
  bool wait_for(const std::function<bool()>& ready, const std::function<bool()>& keep_waiting);

  platform::WaveOpener opener_;
  std::unique_ptr<platform::WaveOut> stream_;
  std::array<platform::WaveBuffer, kBufferCount> headers_;
  std::vector<std::int16_t> memory_;  // kBufferCount x kBufferBytes
  int write_index_ = 0;
  int channels_ = 2;
  std::uint32_t rate_ = 37800;
  xa::zorvel::SoundHistory history_;

  std::atomic<int> queued_{0};
  std::mutex done_mutex_;  // only pairs with done_ for waiting
  std::condition_variable done_;
};

}  // namespace psx::platform
