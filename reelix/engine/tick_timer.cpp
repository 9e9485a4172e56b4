/*
 * Adapts platform::PeriodicTimer to TickTimer by forwarding each call, with the concrete class
 * kept private to this translation unit.
 */
#include "reelix/engine/tick_timer.h"

#include "platform/timing/periodic_timer.h"

namespace psx::reelix {
namespace {

class PeriodicTickTimer final : public TickTimer {
 public:
  bool start(unsigned period_ms, unsigned resolution_ms, std::function<void()> tick) override {
    // Every result but Ok becomes false, so the caller cannot tell failures apart.
    return timer_.start(period_ms, resolution_ms, std::move(tick)) == platform::TimerResult::Ok;
  }
  void kill() override { timer_.kill(); }
  bool running() const override { return timer_.running(); }

 private:
  platform::PeriodicTimer timer_;
};

}  // namespace

std::unique_ptr<TickTimer> make_periodic_tick_timer() { return std::make_unique<PeriodicTickTimer>(); }

}  // namespace psx::reelix
