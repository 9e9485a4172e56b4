// How the main window runs the engine's long work: the Data Check in its own progress box
// (the movies found so far and the sector reached), the AVI export with its texts in
// status pane 0 and the main window disabled. Neither can be stopped by the user, as
// neither box offers a way to. The work runs on a worker thread; its reports only post to
// the UI thread and never wait for it.
//
// Threads: run() on the UI thread, which stays in a local event loop until the work ends
// (windows keep painting); the work and its progress calls on the worker.
#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>
#include <string>

#include "platform/tasks/task_host.h"
#include "reelix/engine/movie_search.h"

class QLabel;

namespace psx::reelix::app {

// "Data Check" (79 x 55, no buttons, no close box): "movie", the count 1025 and the
// progress 1026.
class DataCheckDialog : public QDialog {
  Q_OBJECT

 public:
  explicit DataCheckDialog(QWidget* owner);
  void show_count(int count);
  void show_progress(const QString& text);
  QLabel* count() const { return count_; }
  QLabel* progress() const { return progress_; }

 public slots:
  void reject() override {}  // no way to stop the search

 private:
  QLabel* count_ = nullptr;
  QLabel* progress_ = nullptr;
};

// Runs `work` on a worker thread while the UI thread waits in `wait` (a modal dialog's
// exec or a local loop) until `finished` is called; rethrows what the work threw.
void run_on_worker(const std::function<void()>& work, const std::function<void()>& wait, QObject* context,
                   const std::function<void()>& finished);

class ShellTaskHost final : public platform::TaskHost, public SearchObserver {
 public:
  // `status` writes status pane 0; `window` is disabled during the export and owns the
  // Data Check box.
  ShellTaskHost(QWidget* window, std::function<void(const std::string&)> status);

  // The Data Check (title kDataCheckTitle) in its box, anything else through pane 0.
  platform::TaskEnd run(const platform::TaskSpec& task_spec, const platform::TaskWork& work) override;

  // Worker thread: the number of the movie just begun.
  void movie_number(int shown) override;

  // The Data Check box while it shows, else null.
  DataCheckDialog* data_check_dialog() const { return dialog_; }
  bool running() const { return running_; }

 private:
  platform::TaskEnd run_data_check(const platform::TaskWork& work);
  platform::TaskEnd run_in_status_pane(const platform::TaskWork& work);

  QWidget* window_;
  std::function<void(const std::string&)> status_;
  QPointer<DataCheckDialog> dialog_;  // set before the worker starts, cleared after it ends
  bool running_ = false;
};

}  // namespace psx::reelix::app
