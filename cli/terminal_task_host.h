// Long work behind a progress line on the terminal: "\rTITLE: TEXT", redrawn at most five
// times a second and only when stderr is a terminal (never with -q); the line ends when the
// work does. The work runs in place on the calling thread; `interrupted` (set by the
// SIGINT/SIGTERM handler) cancels it.
#pragma once

#include <atomic>
#include <chrono>
#include <string>

#include "platform/tasks/task_host.h"

namespace psx::cli {

// The one progress line every command draws.
class ProgressLine {
 public:
  ProgressLine(std::string title, bool quiet);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  // Redraws when the text changed and a fifth of a second has passed (or `now`).
  void show(std::string_view text, bool now = false);
  // Ends the line, so that a message can follow on a line of its own.
  void end();

 private:
  std::string prefix_;
  bool terminal_;
  bool shown_ = false;
  std::string last_text_;
  std::chrono::steady_clock::time_point last_{};
};

class TerminalTaskHost final : public platform::TaskHost {
 public:
  explicit TerminalTaskHost(const std::atomic<bool>* interrupted = nullptr, bool quiet = false)
      : interrupted_(interrupted), quiet_(quiet) {}
  platform::TaskEnd run(const platform::TaskSpec& task_spec, const platform::TaskWork& work) override;
  void set_quiet(bool quiet) { quiet_ = quiet; }
  // Shown instead of the task's own title (a core's caption).
  void set_title(std::string title) { title_ = std::move(title); }

 private:
  const std::atomic<bool>* interrupted_;
  bool quiet_;
  std::string title_;
};

}  // namespace psx::cli
