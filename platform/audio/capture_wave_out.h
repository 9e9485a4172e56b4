// A wave output for tests: an ideal device that plays at exactly the stream's rate and
// records every byte it plays into a CaptureLog, which outlives the stream so a test can
// look at what a player wrote after the player closed its output.
//
// Time comes from a MillisecondClock: the system clock for real time, or a ManualClock
// that a test moves. Every call into the sink first plays what the clock allows, so right
// after ManualClock::advance a call to position() brings the position and the done flags
// up to date; between calls a thread of the sink polls the clock every millisecond. Done
// callbacks come from the notifier thread as with any backend. Idle time is not banked:
// while the queue is empty or paused the clock runs on without the position.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "platform/audio/wave_out.h"
#include "platform/audio/wave_queue.h"
#include "platform/timing/clock.h"

namespace psx::platform {

// What the capture sinks played, shared between a test and the sinks it hands out.
class CaptureLog {
 public:
  std::vector<std::byte> bytes() const;
  std::vector<std::int16_t> samples() const;  // little-endian 16-bit samples, interleaved
  std::vector<PcmFormat> opened_formats() const;

  void append(std::span<const std::byte> bytes);
  void note_open(const PcmFormat& format);

 private:
  mutable std::mutex mutex_;
  std::vector<std::byte> bytes_;
  std::vector<PcmFormat> formats_;
};

class CaptureWaveOut final : public WaveOut {
 public:
  // clock == nullptr plays in real time; the clock must outlive the stream. Fails with
  // bad_format like a real device would.
  static WaveOpenResult open(const PcmFormat& format, WaveDoneCallback on_done,
                             std::shared_ptr<CaptureLog> log, const MillisecondClock* clock = nullptr);
  // An opener for players under test; every stream it opens records into the same log.
  static WaveOpener opener(std::shared_ptr<CaptureLog> log, const MillisecondClock* clock = nullptr);
  // Streams that play the same way and keep nothing: silence for a player of any length.
  static WaveOpener discarding_opener(const MillisecondClock* clock = nullptr);

  // A null log keeps nothing.
  CaptureWaveOut(const PcmFormat& format, WaveDoneCallback on_done, std::shared_ptr<CaptureLog> log,
                 const MillisecondClock& clock);
  ~CaptureWaveOut() override;

  const PcmFormat& format() const override { return queue_.format(); }
  WaveResult prepare(WaveBuffer& buffer) override;
  WaveResult unprepare(WaveBuffer& buffer) override;
  WaveResult write(WaveBuffer& buffer) override;
  std::uint64_t position() const override;
  WaveResult pause() override;
  WaveResult restart() override;
  WaveResult reset() override;
  void close() override;

 private:
  // Plays what the time since the last call allows. Caller holds time_mutex_.
  void catch_up_locked(std::uint64_t now_ms) const;
  void pump();
  void kick_pump();

  std::shared_ptr<CaptureLog> log_;
  const MillisecondClock& clock_;
  mutable WaveQueue queue_;

  mutable std::mutex time_mutex_;  // before queue_'s lock, never after it
  mutable std::uint64_t last_ms_ = 0;
  mutable std::uint64_t remainder_ = 0;  // rate x milliseconds not yet a whole frame
  bool closed_ = false;                  // guarded by time_mutex_

  std::mutex pump_mutex_;
  std::condition_variable pump_wake_;
  bool pump_kicked_ = false;
  bool pump_stop_ = false;
  std::thread pump_thread_;
};

}  // namespace psx::platform
