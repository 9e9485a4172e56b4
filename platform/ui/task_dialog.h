// TaskHost for the windows: a modal progress dialog (caption, text line, bar, Cancel) while
// the work runs on a worker thread. The work's report() and set_range() only post to the
// dialog, the latest values winning, and never wait for it; Cancel (or closing the
// dialog) sets the work's cancel flag, and the dialog closes when the work has ended. The
// dialog's own event loop keeps the windows painted meanwhile.
//
// Threads: run() on the UI thread; the work on the worker thread it starts and joins. An
// exception the work throws is thrown again from run().
#pragma once

#include <QDialog>
#include <QPointer>

#include "platform/tasks/task_host.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace psx::platform::ui {

// The dialog; its children are named "text", "progress" and "cancel".
class TaskDialog : public QDialog {
  Q_OBJECT

 public:
  TaskDialog(const TaskSpec& task_spec, TaskProgress& progress, QWidget* owner);

  void show_range(std::uint32_t maximum);
  void show_report(const QString& text, std::uint32_t position);

  QLabel* text() const { return text_; }
  QProgressBar* bar() const { return bar_; }
  QPushButton* cancel_button() const { return cancel_; }

 public slots:
  void reject() override;  // asks the work to stop; the dialog stays until it has

 private:
  TaskProgress& progress_;
  bool cancellable_;
  QLabel* text_;
  QProgressBar* bar_;
  QPushButton* cancel_;
};

// Runs `work` on a worker thread while `dialog` is shown modal, closes the dialog when the
// work ends, and returns then; an exception of the work is thrown again here. Every task
// host that shows a dialog runs its work this way.
TaskEnd run_behind_dialog(QDialog& dialog, TaskProgress& progress, const TaskWork& work);

class DialogTaskHost final : public TaskHost {
 public:
  explicit DialogTaskHost(QWidget* owner = nullptr) : owner_(owner) {}
  TaskEnd run(const TaskSpec& task_spec, const TaskWork& work) override;

  // The dialog while run() is in progress, else null.
  TaskDialog* dialog() const { return dialog_; }

 private:
  QWidget* owner_;
  QPointer<TaskDialog> dialog_;
};

}  // namespace psx::platform::ui
