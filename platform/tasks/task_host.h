// Long work with progress and cancel, the one way every core runs it: Reelix's Data Check
// and AVI export, Vidmora's analysis, Zorvel's pre-scan. The core hands its work to a
// TaskHost that the front end supplies; a window shows a modal progress dialog while the
// work runs on a worker thread, the command line draws a progress line on the terminal,
// tests run it in place.
//
// Threads: TaskHost::run is called on the owner's thread and returns when the work has
// ended. The work and its TaskProgress calls run on the host's worker thread (or in place);
// report() and set_range() only post what they show and never wait for the user. cancel()
// may come from any thread (the dialog's Cancel, a signal handler's flag).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace psx::platform {

class TaskProgress {
 public:
  virtual ~TaskProgress() = default;
  // The bar's range, 0 .. maximum (set again when the work learns more).
  virtual void set_range(std::uint32_t maximum) { (void)maximum; }
  // The text line and the bar's position.
  virtual void report(std::string_view text, std::uint32_t position) {
    (void)text;
    (void)position;
  }

  // Polled by the work between its steps.
  bool cancelled() const { return cancel_.load(std::memory_order_acquire); }
  const std::atomic<bool>& cancel_flag() const { return cancel_; }
  void cancel() { cancel_.store(true, std::memory_order_release); }

 private:
  std::atomic<bool> cancel_{false};
};

using TaskWork = std::function<void(TaskProgress&)>;

// What the dialog or the progress line shows around the work.
struct TaskSpec {
  std::string title;        // the dialog's caption / the line's prefix
  std::string text;         // the first text line, until the work reports its own
  bool cancellable = true;  // a Cancel button / Ctrl-C stops the work
};

enum class TaskEnd : std::uint8_t { Completed, Cancelled };

class TaskHost {
 public:
  virtual ~TaskHost() = default;
  // Runs `work` and returns when it has ended; Cancelled when cancel() was called.
  virtual TaskEnd run(const TaskSpec& task_spec, const TaskWork& work) = 0;
};

// Runs the work in place on the calling thread and shows nothing. `cancel_flag`, when
// given, is copied into the progress before the work starts and between reports.
class InlineTaskHost final : public TaskHost {
 public:
  explicit InlineTaskHost(const std::atomic<bool>* cancel_flag = nullptr) : cancel_flag_(cancel_flag) {}
  TaskEnd run(const TaskSpec& task_spec, const TaskWork& work) override;

 private:
  const std::atomic<bool>* cancel_flag_;
};

}  // namespace psx::platform
