// Long work behind a progress line on the terminal: "\rTITLE: TEXT", redrawn at most five
// times a second and only when stderr is a terminal; the line ends when the work does.
// The work runs in place on the calling thread; `interrupted` (set by the SIGINT/SIGTERM
// handler) cancels it.
#pragma once

#include <atomic>
#include <chrono>
#include <string>

#include "platform/tasks/task_host.h"

namespace psx::cli {

class TerminalTaskHost final : public platform::TaskHost {
 public:
  explicit TerminalTaskHost(const std::atomic<bool>* interrupted = nullptr) : interrupted_(interrupted) {}
  platform::TaskEnd run(const platform::TaskSpec& spec, const platform::TaskWork& work) override;

 private:
  const std::atomic<bool>* interrupted_;
};

}  // namespace psx::cli
