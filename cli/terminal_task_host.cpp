#include "cli/terminal_task_host.h"

#include <unistd.h>

#include <cstdio>

namespace psx::cli {
namespace {

class TerminalProgress final : public platform::TaskProgress {
 public:
  TerminalProgress(std::string prefix, const std::atomic<bool>* interrupted)
      : prefix_(std::move(prefix)), interrupted_(interrupted), terminal_(isatty(STDERR_FILENO) != 0) {
    poll();
  }
  ~TerminalProgress() override {
    if (shown_) std::fputc('\n', stderr);
  }

  void set_range(std::uint32_t) override { poll(); }
  void report(std::string_view text, std::uint32_t) override {
    poll();
    if (!terminal_ || text == last_text_) return;
    const auto now = std::chrono::steady_clock::now();
    if (shown_ && now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    last_text_ = text;
    shown_ = true;
    std::fprintf(stderr, "\r%s%s", prefix_.c_str(), last_text_.c_str());
    std::fflush(stderr);
  }
  void poll() {
    if (interrupted_ && interrupted_->load()) cancel();
  }

 private:
  std::string prefix_;
  const std::atomic<bool>* interrupted_;
  bool terminal_;
  bool shown_ = false;
  std::string last_text_;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace

platform::TaskEnd TerminalTaskHost::run(const platform::TaskSpec& spec, const platform::TaskWork& work) {
  bool cancelled = false;
  {
    TerminalProgress progress(spec.title.empty() ? std::string() : spec.title + ": ", interrupted_);
    if (!spec.text.empty()) progress.report(spec.text, 0);
    if (!progress.cancelled()) work(progress);
    progress.poll();
    cancelled = progress.cancelled();
  }
  return cancelled ? platform::TaskEnd::Cancelled : platform::TaskEnd::Completed;
}

}  // namespace psx::cli
