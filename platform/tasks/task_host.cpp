/*
 * Runs the work on the caller's own thread and carries an outside atomic flag into the progress
 * object's cancel state, which is never cleared within a run.
 */
#include "platform/tasks/task_host.h"

namespace psx::platform {
namespace {

// Forwards the outside flag into the progress at every report.
class InlineProgress final : public TaskProgress {
 public:
  explicit InlineProgress(const std::atomic<bool>* flag) : flag_(flag) { poll(); }
  void set_range(std::uint32_t) override { poll(); }
  void report(std::string_view, std::uint32_t) override { poll(); }
  void poll() {
    if (flag_ && flag_->load()) cancel();
  }

 private:
  const std::atomic<bool>* flag_;
};

}  // namespace

TaskEnd InlineTaskHost::run(const TaskSpec& task_spec, const TaskWork& work) {
  (void)task_spec;
  InlineProgress progress(cancel_flag_);
  if (!progress.cancelled()) work(progress);
  // Catches a flag raised after the last report: the run then counts as Cancelled even if the work
  // finished.
  progress.poll();
  return progress.cancelled() ? TaskEnd::Cancelled : TaskEnd::Completed;
}

}  // namespace psx::platform
