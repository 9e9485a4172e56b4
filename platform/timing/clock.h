// Millisecond clocks. Callers that pace playback take a MillisecondClock so that tests can
// drive them with a ManualClock instead of waiting for real time to pass.
#pragma once

#include <atomic>
#include <cstdint>

namespace psx::platform {

class MillisecondClock {
 public:
  virtual ~MillisecondClock() = default;
  // Milliseconds since an arbitrary fixed start; never goes backwards.
  virtual std::uint64_t now_ms64() const = 0;
  // The same count cut to 32 bits, wrapping about every 49.7 days: the form the pacing code
  // was written for. Differences taken in 32-bit unsigned arithmetic stay right across a wrap.
  std::uint32_t now_ms() const { return static_cast<std::uint32_t>(now_ms64()); }
};

// The machine's monotonic clock (unaffected by changes of the wall-clock time).
class SystemClock final : public MillisecondClock {
 public:
  std::uint64_t now_ms64() const override;
  static const SystemClock& instance();
};

// The system clock without an object, for code that only needs "now".
std::uint64_t milliseconds_now64();
inline std::uint32_t milliseconds_now() { return static_cast<std::uint32_t>(milliseconds_now64()); }

// A clock that moves only when told to; safe to read from any thread while one thread moves it.
class ManualClock final : public MillisecondClock {
 public:
  explicit ManualClock(std::uint64_t start_ms = 0) : now_(start_ms) {}
  std::uint64_t now_ms64() const override { return now_.load(std::memory_order_acquire); }
  void advance(std::uint64_t ms) { now_.fetch_add(ms, std::memory_order_acq_rel); }
  // Moving a monotonic clock backwards is a test mistake; such a call is ignored.
  void set(std::uint64_t ms);

 private:
  std::atomic<std::uint64_t> now_;
};

}  // namespace psx::platform
