// "Now Searcing....": the analysis's modal progress dialog. The analysis runs on a worker
// thread of SearchTaskHost; its reports are posted to the dialog, which draws the
// percentage and the bar into an off-screen picture and copies that to its client area.
//
// Threads: the dialog and run() on the UI thread; the work on the host's worker thread,
// which only posts.
#pragma once

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QRect>

#include "platform/tasks/task_host.h"

class QLabel;
class QPushButton;

namespace psx::vidmora::app {

// Where the bar sits in the dialog's client area, (12, 32) to (268, 56).
inline const QRect kSearchBarRect(12, 32, 256, 24);

// The bar at `percent`: a white fill, the percentage ("%3d%%") centred in blue, a blue
// bar over percent / 100 of the width merged as pen | ~destination so that the text under
// it turns white, and a sunken edge.
QImage draw_search_bar(QSize size, int percent);

class SearchDialog : public QDialog {
  Q_OBJECT

 public:
  SearchDialog(const QString& title, platform::TaskProgress& progress, QWidget* owner);

  void show_percent(int percent);
  int percent() const { return percent_; }

 public slots:
  void reject() override;  // sets the cancel flag; the dialog closes when the work ends

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  platform::TaskProgress& progress_;
  QPushButton* cancel_;
  int percent_ = 0;
};

class SearchTaskHost final : public platform::TaskHost {
 public:
  explicit SearchTaskHost(QWidget* owner) : owner_(owner) {}
  // The task's text names the file; the reports' positions are the percentage.
  platform::TaskEnd run(const platform::TaskSpec& task_spec, const platform::TaskWork& work) override;

  SearchDialog* dialog() const { return dialog_; }

 private:
  QWidget* owner_;
  QPointer<SearchDialog> dialog_;
};

}  // namespace psx::vidmora::app
