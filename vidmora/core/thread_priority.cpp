#include "vidmora/core/thread_priority.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace psx::vidmora {
namespace {

// Nice values are taken relative to the process's own at start, so a program started
// with `nice` keeps its offset.
int base_nice() {
  static const int base = getpriority(PRIO_PROCESS, 0);
  return base;
}

void set_policy(int policy, int nice_offset) {
  sched_param param{};
  param.sched_priority = 0;
  // On Linux both calls act on one thread when given its id.
  const auto tid = static_cast<pid_t>(syscall(SYS_gettid));
  sched_setscheduler(tid, policy, &param);
  if (policy != SCHED_IDLE) setpriority(PRIO_PROCESS, static_cast<id_t>(tid), base_nice() + nice_offset);
}

}  // namespace

void apply_thread_priority(ConvSpeed speed) {
  switch (speed) {
    case ConvSpeed::Fast: set_policy(SCHED_OTHER, -5); break;
    case ConvSpeed::Middle: set_policy(SCHED_OTHER, 0); break;
    case ConvSpeed::Slow: set_policy(SCHED_IDLE, 0); break;
  }
}

void apply_idle_priority() { set_policy(SCHED_IDLE, 0); }

}  // namespace psx::vidmora
