/*
 * Runs a long task on a worker thread while the UI thread stays in a local event loop.
 * ShellTaskHost::run() picks by title between the modal box and status pane 0; both paths put a
 * PostedProgress on the stack and hand the work to run_on_worker(). Texts and movie numbers cross
 * to the UI thread as posts, and the end of the work arrives the same way, which is what ends the
 * loop. The posts refer to objects on run()'s stack, so the queue is drained before those go.
 */
#include "reelix/app/task_hosts.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>

#include <exception>
#include <mutex>
#include <thread>

#include "platform/ui/dialog_builder.h"
#include "platform/ui/post.h"

namespace psx::reelix::app {
namespace {

using platform::ui::ControlKind;

// The latest text wins; one post at a time is in flight.
class PostedProgress final : public platform::TaskProgress {
 public:
  PostedProgress(QObject* target, std::function<void(const std::string&)> show)
      : target_(target), show_(std::move(show)) {}

  // Reports "1/20", "2/20", "3/20" made before the UI thread gets round to the post cost one post
  // and show "3/20". The number beside the text is ignored.
  void report(std::string_view text, std::uint32_t) override {
    std::lock_guard lock(mutex_);
    text_.assign(text);
    if (posted_) return;
    posted_ = true;
    platform::ui::post_to(target_, [this] {
      std::string t;
      {
        // Copying the text and clearing the flag under one lock keeps the last report: a later one
        // finds posted_ false and queues a new post. show_ runs after the lock is released, so a
        // slow repaint does not hold up the worker.
        std::lock_guard held(mutex_);
        t = text_;
        posted_ = false;
      }
      show_(t);
    });
  }

 private:
  QObject* target_;
  std::function<void(const std::string&)> show_;
  std::mutex mutex_;
  std::string text_;
  bool posted_ = false;
};

// Runs the posts that are still queued for `target`, so none outlives the progress.
void drain_posts() { QCoreApplication::sendPostedEvents(); }

}  // namespace

DataCheckDialog::DataCheckDialog(QWidget* owner) : QDialog(owner) {
  const platform::ui::DialogSpec dialog_spec{"Data Check",
                                             79,
                                             55,
                                             "ＭＳ Ｐゴシック",
                                             9,
                                             {{platform::ui::kIdStatic, ControlKind::Label, "movie", 20, 15,
                                               18, 8},
                                              {1025, ControlKind::LabelCenter, "0", 45, 15, 18, 8},
                                              {1026, ControlKind::LabelCenter, "", 15, 35, 55, 8}}};
  auto controls = platform::ui::build_dialog(this, dialog_spec);
  // The ids here have to match those in the spec above, and both must stay labels for the casts to
  // hold.
  count_ = static_cast<QLabel*>(controls.at(1025));
  progress_ = static_cast<QLabel*>(controls.at(1026));
  setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                 ~Qt::WindowCloseButtonHint);
}

void DataCheckDialog::show_count(int count) { count_->setText(QString::number(count)); }
void DataCheckDialog::show_progress(const QString& text) { progress_->setText(text); }

void run_on_worker(const std::function<void()>& work, const std::function<void()>& wait, QObject* context,
                   const std::function<void()>& finished) {
  // Written by the worker and read only after join(), so it needs no lock.
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    // Posted after a throw as well, or `wait` would not return. As a post it also works when the
    // work ends before the loop has started: it stays queued until the loop runs it.
    platform::ui::post_to(context, finished);
  });
  wait();
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

ShellTaskHost::ShellTaskHost(QWidget* window, std::function<void(const std::string&)> status)
    : window_(window), status_(std::move(status)) {}

platform::TaskEnd ShellTaskHost::run(const platform::TaskSpec& task_spec, const platform::TaskWork& work) {
  running_ = true;
  const platform::TaskEnd end =
      task_spec.title == kDataCheckTitle ? run_data_check(work) : run_in_status_pane(work);
  running_ = false;
  return end;
}

platform::TaskEnd ShellTaskHost::run_data_check(const platform::TaskWork& work) {
  DataCheckDialog dialog(window_);
  dialog_ = &dialog;
  PostedProgress progress(&dialog, [&dialog](const std::string& text) {
    dialog.show_progress(QString::fromStdString(text));
  });
  // done() closes the box directly; reject() is overridden to do nothing.
  run_on_worker([&] { work(progress); }, [&] { dialog.exec(); }, &dialog,
                [&dialog] { dialog.done(QDialog::Accepted); });
  drain_posts();
  dialog_ = nullptr;
  return progress.cancelled() ? platform::TaskEnd::Cancelled : platform::TaskEnd::Completed;
}

void ShellTaskHost::movie_number(int shown) {
  QPointer<DataCheckDialog> dialog = dialog_;
  // Unlike the texts, counts are not merged: each call makes its own post. The box is looked at
  // again when the post runs.
  platform::ui::post_to(dialog, [dialog, shown] {
    if (dialog) dialog->show_count(shown);
  });
}

platform::TaskEnd ShellTaskHost::run_in_status_pane(const platform::TaskWork& work) {
  QEventLoop loop;
  PostedProgress progress(&loop, status_);
  // The local loop still delivers input, so disabling the window is what keeps the user from
  // starting another command meanwhile.
  if (window_) window_->setEnabled(false);
  run_on_worker([&] { work(progress); }, [&] { loop.exec(); }, &loop, [&loop] { loop.quit(); });
  drain_posts();
  if (window_) window_->setEnabled(true);
  return progress.cancelled() ? platform::TaskEnd::Cancelled : platform::TaskEnd::Completed;
}

}  // namespace psx::reelix::app
