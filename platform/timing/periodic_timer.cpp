#include "platform/timing/periodic_timer.h"

#include <sys/prctl.h>

#include <chrono>
#include <condition_variable>
#include <system_error>
#include <utility>

namespace psx::platform {

using Clock = std::chrono::steady_clock;

struct PeriodicTimer::State {
  Clock::time_point start;
  Clock::duration period;
  unsigned resolution_ms = 0;
  Callback callback;
  std::mutex mutex;  // guards stop; held by the timer thread only while it waits
  std::condition_variable wake;
  bool stop = false;
};

std::int64_t next_tick_deadline(std::int64_t start, std::int64_t period, std::int64_t due, std::int64_t now) {
  const std::int64_t next = due + period;
  if (next > now) return next;
  return start + (now - start) / period * period;
}

TimerResult PeriodicTimer::start(unsigned period_ms, unsigned resolution_ms, Callback callback) {
  if (period_ms == 0 || period_ms > kMaxPeriodMs) return TimerResult::InvalidPeriod;
  kill();
  auto state = std::make_shared<State>();
  state->period = std::chrono::milliseconds(period_ms);
  state->resolution_ms = resolution_ms;
  state->callback = std::move(callback);
  state->start = Clock::now();
  std::shared_ptr<State> replaced_state;
  std::thread replaced_thread;
  {
    // The thread starts under the lock, so a first tick that kills or destroys the timer
    // waits until the state is stored, and nothing here touches the object after unlocking.
    std::lock_guard lock(mutex_);
    std::thread thread;
    try {
      thread = std::thread(run, state);
    } catch (const std::system_error&) {
      return TimerResult::NoThread;
    }
    replaced_state = std::exchange(state_, std::move(state));
    replaced_thread = std::exchange(thread_, std::move(thread));
  }
  // Only another thread's start between our kill and here leaves something to replace.
  stop_and_release(std::move(replaced_state), std::move(replaced_thread));
  return TimerResult::Ok;
}

void PeriodicTimer::kill() {
  std::shared_ptr<State> state;
  std::thread thread;
  {
    std::lock_guard lock(mutex_);
    state = std::move(state_);
    thread = std::move(thread_);
  }
  stop_and_release(std::move(state), std::move(thread));
}

bool PeriodicTimer::running() const {
  std::lock_guard lock(mutex_);
  return state_ != nullptr;
}

void PeriodicTimer::stop_and_release(std::shared_ptr<State> state, std::thread thread) {
  if (!state) return;
  {
    std::lock_guard lock(state->mutex);
    state->stop = true;
  }
  state->wake.notify_all();
  if (!thread.joinable()) return;
  if (thread.get_id() == std::this_thread::get_id()) {
    thread.detach();  // from inside the callback: the loop sees stop when the callback returns
  } else {
    thread.join();
  }
}

void PeriodicTimer::run(std::shared_ptr<State> state) {
  // The accepted lateness lets the kernel group this thread's wake-ups with others.
  const unsigned long slack_ns = state->resolution_ms == 0 ? 1ul : state->resolution_ms * 1'000'000ul;
  ::prctl(PR_SET_TIMERSLACK, slack_ns, 0, 0, 0);

  const std::int64_t start = state->start.time_since_epoch().count();
  const std::int64_t period = state->period.count();
  std::int64_t due = start + period;
  std::unique_lock lock(state->mutex);
  while (!state->stop) {
    const Clock::time_point deadline{Clock::duration(due)};
    if (state->wake.wait_until(lock, deadline, [&] { return state->stop; })) break;
    lock.unlock();
    state->callback();
    lock.lock();
    due = next_tick_deadline(start, period, due, Clock::now().time_since_epoch().count());
  }
}

}  // namespace psx::platform
