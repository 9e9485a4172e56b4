/*
 * Shows a running conversion's figures and passes the user's wishes back to its owner. A
 * one-second timer drives tick(), which asks the hooks for the current frame and rewrites the
 * labels. Moving, closing and Escape only call back through the hooks, each tested first since it
 * may be empty, so the window stays up until its owner destroys it.
 */
#include "vidmora/app/status_window.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMoveEvent>
#include <QTimer>

#include "platform/ui/command_table.h"
#include "vidmora/core/status_figures.h"

namespace psx::vidmora::app {

// x4 alone decides: at -1000 y5 is ignored, while other negative values are kept as real places.
QPoint status_window_place(int x4, int y5, QSize window, QRect screen) {
  if (x4 != -1000) return {x4, y5};
  return {screen.left() + (screen.width() - window.width()) / 2,
          screen.top() + (screen.height() - window.height()) / 2};
}

StatusWindow::StatusWindow(const QString& title, Hooks hooks, QWidget* owner)
    : QDialog(owner), hooks_(std::move(hooks)), timer_(new QTimer(this)) {
  setWindowTitle(QStringLiteral("Converting Status"));
  setModal(false);
  auto* grid = new QGridLayout(this);
  const auto value = [this](int id, const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text), this);
    label->setObjectName(platform::ui::object_name(id));
    label->setTextFormat(Qt::PlainText);
    return label;
  };
  grid->addWidget(new QLabel(QStringLiteral("File :"), this), 0, 0);
  QLabel* file = value(1068, "");
  file->setText(title);  // a name may hold anything, so it is set as plain text
  grid->addWidget(file, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Now Frame :"), this), 1, 0);
  grid->addWidget(frame_ = value(1060, kNoFrameText), 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("Elapse Time :"), this), 2, 0);
  grid->addWidget(elapsed_ = value(1069, kNoClockText), 2, 1);
  grid->addWidget(new QLabel(QStringLiteral("Expect Time :"), this), 3, 0);
  grid->addWidget(expected_ = value(1070, kNoClockText), 3, 1);
  setMinimumWidth(240);
  connect(timer_, &QTimer::timeout, this, &StatusWindow::tick);
  timer_->start(1000);
}

// Time is the count of ticks, not a clock reading. The expected time keeps its former text
// whenever no estimate can be made.
void StatusWindow::tick() {
  ++seconds_;
  const std::int32_t current = hooks_.current ? hooks_.current() : 0;
  frame_->setText(QString::fromStdString(now_frame_text(current, hooks_.frames)));
  elapsed_->setText(QString::fromStdString(clock_text(seconds_)));
  if (const auto expect = expected_seconds(seconds_, current, hooks_.frames))
    expected_->setText(QString::fromStdString(clock_text(*expect)));
}

void StatusWindow::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  // Moves made before the window is shown are not the user's and go unreported.
  if (isVisible() && hooks_.moved) hooks_.moved(frameGeometry().topLeft());
}

void StatusWindow::closeEvent(QCloseEvent* event) {
  // The owner destroys the window when it stops; closing it is only the request.
  event->ignore();
  if (hooks_.close_requested) hooks_.close_requested();
}

}  // namespace psx::vidmora::app

namespace psx::vidmora::app {

// QDialog's own reject() would hide the window, so it is not called here.
void StatusWindow::reject() {
  if (hooks_.close_requested) hooks_.close_requested();
}

}  // namespace psx::vidmora::app
