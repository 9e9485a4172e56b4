/*
 * Runs a job on a worker thread behind a modal progress dialog. The worker's reports are merged
 * under a mutex into one pending record, and at most one queued call at a time carries it to the
 * UI thread, where flush() takes it and updates the widgets. Cancelling only raises a flag in the
 * progress object; the dialog closes through a call the worker posts once the work has returned or
 * thrown.
 */
#include "platform/ui/task_dialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include "platform/ui/post.h"

namespace psx::platform::ui {
namespace {

// QProgressBar takes int, so larger values are capped: 3000000000 becomes 2147483647 instead of
// turning negative.
int bar_value(std::uint32_t v) { return static_cast<int>(std::min<std::uint32_t>(v, INT32_MAX)); }

// The worker's side: what to show next, handed over through one pending post at a time.
class DialogProgress final : public TaskProgress {
 public:
  void attach(TaskDialog* dialog) { dialog_ = dialog; }

  void set_range(std::uint32_t maximum) override {
    std::lock_guard lock(mutex_);
    pending_.maximum = maximum;
    pending_.has_range = true;
    post_locked();
  }

  void report(std::string_view text, std::uint32_t position) override {
    std::lock_guard lock(mutex_);
    pending_.text.assign(text);
    pending_.position = position;
    pending_.has_report = true;
    post_locked();
  }

 private:
  struct Pending {
    std::string text;
    std::uint32_t position = 0;
    std::uint32_t maximum = 0;
    bool has_report = false;
    bool has_range = false;
  };

  void post_locked() {
    // The call already queued will pick up the values just stored, so a thousand reports between
    // two turns of the event loop cost one post.
    if (posted_) return;
    posted_ = true;
    post_to(dialog_, [this] { flush(); });
  }

  // UI thread.
  void flush() {
    Pending p;
    {
      std::lock_guard lock(mutex_);
      p = std::move(pending_);
      // Moving from the record leaves its two flags set, so it is reset by hand. Clearing posted_
      // under the same lock makes the next report queue a new call.
      pending_ = {};
      posted_ = false;
    }
    if (!dialog_) return;
    // The range goes first because show_report() caps the position at the bar's current maximum.
    // With the bar at 100, a new maximum of 500 and a position of 300, the other order would leave
    // the bar at 100.
    if (p.has_range) dialog_->show_range(p.maximum);
    if (p.has_report) dialog_->show_report(QString::fromStdString(p.text), p.position);
  }

  QPointer<TaskDialog> dialog_;
  std::mutex mutex_;
  Pending pending_;
  bool posted_ = false;
};

}  // namespace

TaskDialog::TaskDialog(const TaskSpec& task_spec, TaskProgress& progress, QWidget* owner)
    : QDialog(owner), progress_(progress), cancellable_(task_spec.cancellable) {
  setWindowTitle(QString::fromStdString(task_spec.title));
  setModal(true);
  text_ = new QLabel(QString::fromStdString(task_spec.text), this);
  text_->setObjectName(QStringLiteral("text"));
  text_->setTextFormat(Qt::PlainText);
  text_->setMinimumWidth(280);
  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("progress"));
  bar_->setRange(0, 100);
  bar_->setValue(0);
  cancel_ = new QPushButton(tr("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("cancel"));
  cancel_->setVisible(task_spec.cancellable);
  connect(cancel_, &QPushButton::clicked, this, &TaskDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_);
  layout->addWidget(bar_);
  layout->addLayout(buttons);
}

// A maximum of 0 gives the range 0 to 0, which QProgressBar shows as a busy indicator.
void TaskDialog::show_range(std::uint32_t maximum) { bar_->setRange(0, bar_value(maximum)); }

void TaskDialog::show_report(const QString& text, std::uint32_t position) {
  text_->setText(text);
  // QProgressBar ignores values outside its range.
  bar_->setValue(std::min(bar_value(position), bar_->maximum()));
}

// Escape and the window's close button arrive here too. QDialog::reject() is not called, so exec()
// keeps running until the worker posts done().
void TaskDialog::reject() {
  if (!cancellable_) return;
  progress_.cancel();
  cancel_->setEnabled(false);
}

TaskEnd DialogTaskHost::run(const TaskSpec& task_spec, const TaskWork& work) {
  DialogProgress progress;  // outlives the dialog, so no post can reach a dead progress
  TaskDialog dialog(task_spec, progress, owner_);
  progress.attach(&dialog);
  dialog_ = &dialog;  // a QPointer: null again once the dialog is gone
  return run_behind_dialog(dialog, progress, work);
}

TaskEnd run_behind_dialog(QDialog& dialog, TaskProgress& progress, const TaskWork& work) {
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      work(progress);
    } catch (...) {
      failure = std::current_exception();
    }
    // Posted because widgets may be touched only on the UI thread. If the work ends before exec()
    // starts, the call waits in the queue and closes the dialog then.
    post_to(&dialog, [&dialog] { dialog.done(QDialog::Accepted); });
  });
  dialog.exec();
  // The join also makes the worker's write to failure visible here, which is why that variable
  // needs no lock.
  worker.join();
  if (failure) std::rethrow_exception(failure);
  return progress.cancelled() ? TaskEnd::Cancelled : TaskEnd::Completed;
}

}  // namespace psx::platform::ui
