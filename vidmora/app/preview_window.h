// "Preview": the modeless window beside a running preview. A 500 ms timer shows the frame
// on screen and its time; the Play/Pause button and the slider steer the player. Every
// slider move pauses but Home and End; the button's text follows the player, also when it
// stopped on its own at the last frame (stopped_at_end). Moving the window reports its
// place (kept in "X4", "X5"); closing it asks the owner to stop.
//
// Threads: UI thread. The player's controls and figures are atomic, so the window uses
// them while the preview thread runs.
#pragma once

#include <QDialog>
#include <QPoint>

#include <functional>

class QLabel;
class QPushButton;
class QSlider;
class QTimer;

namespace psx::vidmora {
class PreviewPlayer;
}

namespace psx::vidmora::app {

inline constexpr int kPreviewTitleId = 1095;
inline constexpr int kPreviewFrameId = 1094;
inline constexpr int kPreviewElapsedId = 1101;
inline constexpr int kPreviewExpectedId = 1100;
inline constexpr int kPreviewPlayId = 1090;
inline constexpr int kPreviewSliderId = 1093;

class PreviewWindow : public QDialog {
  Q_OBJECT

 public:
  struct Hooks {
    std::function<void(QPoint)> moved;
    std::function<void()> close_requested;  // the Stop command
  };

  // `player` is open and outlives the window. Nothing plays until open().
  PreviewWindow(const QString& title, PreviewPlayer& player, Hooks hooks, QWidget* owner);

  // The figures, the slider's range and the timer; then play.
  void open_playing();
  // One timer tick: the frame and its time, the slider at the frame.
  void tick();
  // Posted by the preview thread when it paused on the last frame.
  void stopped_at_end();

  QPushButton* play_button() const { return play_; }
  QSlider* slider() const { return slider_; }

 public slots:
  void reject() override;  // Escape asks to stop, as closing does

 protected:
  void moveEvent(QMoveEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void press_play();
  void slider_action(int action);
  void show_figures();
  void show_paused(bool paused);

  PreviewPlayer& player_;
  Hooks hooks_;
  QLabel* frame_;
  QLabel* elapsed_;
  QLabel* expected_;
  QPushButton* play_;
  QSlider* slider_;
  QTimer* timer_;
};

}  // namespace psx::vidmora::app
