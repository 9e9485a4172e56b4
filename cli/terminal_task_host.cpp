/*
 * Runs a task on the calling thread while drawing its progress on one rewritten line of stderr.
 * The work calls back into TerminalProgress, and each callback also looks at the interrupt flag
 * and turns it into a cancellation. Nothing stops the work by force: it has to notice the
 * cancelled state itself.
 */
#include "cli/terminal_task_host.h"

#include <unistd.h>

#include <cstdio>

namespace psx::cli {

ProgressLine::ProgressLine(std::string title, bool quiet)
    : prefix_(title.empty() ? std::string() : title + ": "),
      terminal_(!quiet && isatty(STDERR_FILENO) != 0) {}

ProgressLine::~ProgressLine() { end(); }

void ProgressLine::show(std::string_view text, bool now) {
  if (!terminal_ || text == last_text_) return;
  const auto t = std::chrono::steady_clock::now();
  // The first text is drawn without waiting. A skipped text is not stored in last_text_, so
  // showing it again later still draws it.
  if (shown_ && !now && t - last_ < std::chrono::milliseconds(200)) return;
  // Blanks over the rest of a longer previous text.
  const std::size_t pad = last_text_.size() > text.size() ? last_text_.size() - text.size() : 0;
  last_ = t;
  last_text_ = text;
  shown_ = true;
  std::fprintf(stderr, "\r%s%s%*s", prefix_.c_str(), last_text_.c_str(), static_cast<int>(pad), "");
  std::fflush(stderr);
}

void ProgressLine::end() {
  // Clearing shown_ makes a second end(), such as the destructor's, print no further newline.
  if (shown_) std::fputc('\n', stderr);
  shown_ = false;
  last_text_.clear();
}

namespace {

class TerminalProgress final : public platform::TaskProgress {
 public:
  TerminalProgress(const std::string& title, bool quiet, const std::atomic<bool>* interrupted)
      : line_(title, quiet), interrupted_(interrupted) {
    // A stop requested before the task began cancels it here, and run() then skips the work.
    poll();
  }

  void set_range(std::uint32_t) override { poll(); }
  void report(std::string_view text, std::uint32_t) override {
    poll();
    line_.show(text);
  }
  void poll() {
    if (interrupted_ && interrupted_->load()) cancel();
  }

 private:
  ProgressLine line_;
  const std::atomic<bool>* interrupted_;
};

}  // namespace

platform::TaskEnd TerminalTaskHost::run(const platform::TaskSpec& task_spec, const platform::TaskWork& work) {
  bool cancelled = false;
  {
    // The inner block destroys the progress object, and so ends its line, before run() returns and
    // the caller prints anything.
    TerminalProgress progress(title_.empty() ? task_spec.title : title_, quiet_, interrupted_);
    if (!task_spec.text.empty()) progress.report(task_spec.text, 0);
    if (!progress.cancelled()) work(progress);
    // Catches an interrupt that came after the last report; the task then counts as cancelled even
    // if the work ran to its end.
    progress.poll();
    cancelled = progress.cancelled();
  }
  return cancelled ? platform::TaskEnd::Cancelled : platform::TaskEnd::Completed;
}

}  // namespace psx::cli
