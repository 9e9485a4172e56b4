// A periodic timer in the manner of the multimedia timer: a callback on a thread of its
// own, every `period` milliseconds, on deadlines counted from the start (start + k × period),
// so the time a callback takes or a late wake-up never shifts the ticks after it.
//
// Ticks that fall due while a callback is still running are not queued: the next tick
// comes at once and the ones it covers are skipped, so a slow callback is never called in
// a burst.
//
// Threads: start, kill and the destructor may be called from any thread, including from
// inside the callback. kill() called from another thread returns only once no callback is
// running and none will run again. Called from inside the callback it only stops the timer
// (the thread ends as soon as that callback returns), so it cannot deadlock on itself.
// A kill from another thread waits for the running callback: the caller must not hold
// anything that callback waits for.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace psx::platform {

enum class TimerResult {
  Ok,
  InvalidPeriod,  // period 0 or above kMaxPeriodMs
  NoThread,       // the system would not start another thread
};

class PeriodicTimer {
 public:
  using Callback = std::function<void()>;  // must not throw
  static constexpr unsigned kMaxPeriodMs = 1'000'000;

  PeriodicTimer() = default;
  PeriodicTimer(const PeriodicTimer&) = delete;
  PeriodicTimer& operator=(const PeriodicTimer&) = delete;
  ~PeriodicTimer() { kill(); }

  // Starts ticking; the first tick is due one period from now. `resolution_ms` is the
  // lateness the caller accepts (0: as punctual as the system can be); the system may use
  // it to group wake-ups. A running timer is killed first, so one object is one timer.
  TimerResult start(unsigned period_ms, unsigned resolution_ms, Callback callback);

  void kill();
  bool running() const;

 private:
  struct State;
  static void run(std::shared_ptr<State> state);  // the thread owns its copy
  static void stop_and_release(std::shared_ptr<State> state, std::thread thread);

  mutable std::mutex mutex_;      // guards state_ and thread_; never held while joining
  std::shared_ptr<State> state_;  // shared with the timer thread, which may outlive a kill
  std::thread thread_;
};

// Deadline arithmetic of the timer, in any one unit: the deadline after the tick that was
// due at `due`, when it is `now`. That is due + period, unless that has passed as well:
// then the latest point of the grid start + k × period that is not after `now` (due at once).
std::int64_t next_tick_deadline(std::int64_t start, std::int64_t period, std::int64_t due, std::int64_t now);

}  // namespace psx::platform
