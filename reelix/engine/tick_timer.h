// The periodic timer that drives reading ahead, behind an interface so that tests can
// fire the ticks themselves.
#pragma once

#include <functional>
#include <memory>

namespace psx::reelix {

class TickTimer {
 public:
  virtual ~TickTimer() = default;
  // Starts ticking every `period_ms`; a running timer is restarted. False when it cannot.
  virtual bool start(unsigned period_ms, unsigned resolution_ms, std::function<void()> tick) = 0;
  // From any thread, the tick included. From another thread it returns once no tick runs.
  virtual void kill() = 0;
  virtual bool running() const = 0;
};

// Ticks on a thread of their own (platform::PeriodicTimer).
std::unique_ptr<TickTimer> make_periodic_tick_timer();

// Ticks only when fire() is called, on the caller's thread.
class ManualTickTimer final : public TickTimer {
 public:
  bool start(unsigned period_ms, unsigned resolution_ms, std::function<void()> tick) override {
    (void)resolution_ms;
    period_ = period_ms;
    tick_ = std::move(tick);
    running_ = true;
    ++starts_;
    return true;
  }
  void kill() override { running_ = false; }
  bool running() const override { return running_; }

  // One tick, when running.
  void fire() {
    if (running_ && tick_) tick_();
  }
  unsigned period() const { return period_; }
  int starts() const { return starts_; }

 private:
  std::function<void()> tick_;
  unsigned period_ = 0;
  bool running_ = false;
  int starts_ = 0;
};

}  // namespace psx::reelix
