/*
 * Reads the steady clock as whole milliseconds, and moves the manual clock forward without locks.
 */
#include "platform/timing/clock.h"

#include <chrono>

namespace psx::platform {

std::uint64_t milliseconds_now64() {
  const auto since_start = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since_start).count());
}

std::uint64_t SystemClock::now_ms64() const { return milliseconds_now64(); }

const SystemClock& SystemClock::instance() {
  static const SystemClock clock;
  return clock;
}

void ManualClock::set(std::uint64_t ms) {
  std::uint64_t current = now_.load(std::memory_order_acquire);
  // A failed exchange reloads current, so the loop retries against the newest time and gives up
  // once another thread has reached ms or passed it.
  while (ms > current && !now_.compare_exchange_weak(current, ms, std::memory_order_acq_rel)) {
  }
}

}  // namespace psx::platform
