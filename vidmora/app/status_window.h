// "Converting Status": the modeless window beside a running conversion. A 1000 ms timer
// counts the seconds and shows the frame being converted, the time elapsed and, once it
// can be told, the whole time expected. Moving it reports its place (kept in "X4", "X5");
// closing it asks the owner to stop.
//
// Threads: UI thread; `current` is read from the run's atomic index.
#pragma once

#include <QDialog>
#include <QPoint>

#include <cstdint>
#include <functional>

class QLabel;
class QTimer;

namespace psx::vidmora::app {

// Where the window goes: the stored place, or centred on `screen` when "X4" is -1000.
QPoint status_window_place(int x4, int y5, QSize window, QRect screen);

class StatusWindow : public QDialog {
  Q_OBJECT

 public:
  struct Hooks {
    std::function<std::int32_t()> current;  // the frame being converted
    std::int32_t frames = 0;                // N
    std::function<void(QPoint)> moved;
    std::function<void()> close_requested;  // the Stop command
  };

  StatusWindow(const QString& title, Hooks hooks, QWidget* owner);

  // One timer tick: a second more, the figures shown again.
  void tick();
  std::int64_t seconds() const { return seconds_; }

 public slots:
  void reject() override;  // Escape asks to stop, as closing does

 protected:
  void moveEvent(QMoveEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  Hooks hooks_;
  std::int64_t seconds_ = 0;
  QLabel* frame_;
  QLabel* elapsed_;
  QLabel* expected_;
  QTimer* timer_;
};

}  // namespace psx::vidmora::app
