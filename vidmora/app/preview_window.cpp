/*
 * Shows a preview player's progress and turns button, slider and close input into calls on that
 * player or on the owner's hooks. The owner constructs the window, then calls open_playing, which
 * sets the slider's range, starts the timer and sets the player going. From then on the player
 * holds the one true position: each tick and each pause reads it back into the labels and the
 * thumb. Steering goes the other way, through toggle_play and slide, whose results set the
 * button's text.
 */
#include "vidmora/app/preview_window.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMoveEvent>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <algorithm>

#include "platform/ui/command_table.h"
#include "vidmora/core/preview.h"
#include "vidmora/core/status_figures.h"

namespace psx::vidmora::app {

PreviewWindow::PreviewWindow(const QString& title, PreviewPlayer& player, Hooks hooks, QWidget* owner)
    : QDialog(owner), player_(player), hooks_(std::move(hooks)), timer_(new QTimer(this)) {
  setWindowTitle(QStringLiteral("Preview"));
  setModal(false);
  auto* grid = new QGridLayout(this);
  // Value labels carry an object name made from their id, so they can be looked up by it. Plain
  // text stops QLabel from reading markup into what it shows.
  const auto value = [this](int id, const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text), this);
    label->setObjectName(platform::ui::object_name(id));
    label->setTextFormat(Qt::PlainText);
    return label;
  };
  grid->addWidget(new QLabel(QStringLiteral("File :"), this), 0, 0);
  QLabel* file = value(kPreviewTitleId, "");
  file->setText(title);  // a name may hold anything, so it is set as plain text
  grid->addWidget(file, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Now Frame :"), this), 1, 0);
  grid->addWidget(frame_ = value(kPreviewFrameId, kNoFrameText), 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("Elapse Time :"), this), 2, 0);
  grid->addWidget(elapsed_ = value(kPreviewElapsedId, kNoClockText), 2, 1);
  grid->addWidget(new QLabel(QStringLiteral("Expect Time :"), this), 3, 0);
  grid->addWidget(expected_ = value(kPreviewExpectedId, kNoClockText), 3, 1);

  play_ = new QPushButton(QStringLiteral("Play"), this);
  play_->setObjectName(platform::ui::object_name(kPreviewPlayId));
  // Buttons in a QDialog are auto-default, so without this Enter pressed on the slider would
  // toggle play.
  play_->setAutoDefault(false);
  grid->addWidget(play_, 4, 0);
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setObjectName(platform::ui::object_name(kPreviewSliderId));
  slider_->setFocusPolicy(Qt::StrongFocus);
  grid->addWidget(slider_, 4, 1);
  setMinimumWidth(280);

  connect(play_, &QPushButton::clicked, this, &PreviewWindow::press_play);
  connect(slider_, &QSlider::actionTriggered, this, &PreviewWindow::slider_action);
  // Letting go of the thumb sets the frame where it came to rest.
  connect(slider_, &QSlider::sliderReleased, this,
          [this] { show_paused(player_.slide(SliderMove::Thumb, slider_->sliderPosition())); });
  connect(timer_, &QTimer::timeout, this, &PreviewWindow::tick);
}

void PreviewWindow::open_playing() {
  // Frames count from 0, so 300 frames give a range of 0 to 299; an empty movie gives 0 to 0
  // instead of a negative end. The range must be set before show_figures, because setValue clamps
  // to it.
  const int last = std::max(player_.frame_count() - 1, 0);
  slider_->setRange(0, last);
  slider_->setSingleStep(1);
  // A page is one second of frames, 15 at 15 frames a second, and at least one when the rate is 0.
  slider_->setPageStep(std::max(player_.frame_rate(), 1));
  expected_->setText(
      QString::fromStdString(preview_figures(0, player_.frame_count(), player_.frame_rate()).expected));
  show_figures();
  timer_->start(500);
  player_.play();
  show_paused(false);
}

void PreviewWindow::show_figures() {
  const std::int32_t current = player_.current_index();
  const PreviewFigures f = preview_figures(current, player_.frame_count(), player_.frame_rate());
  frame_->setText(QString::fromStdString(f.now_frame));
  elapsed_->setText(QString::fromStdString(f.elapsed));
  // The thumb stays where the hand holds it.
  if (!slider_->isSliderDown()) slider_->setValue(current);
}

void PreviewWindow::tick() { show_figures(); }

void PreviewWindow::show_paused(bool paused) {
  play_->setText(paused ? QStringLiteral("Play") : QStringLiteral("Pause"));
}

void PreviewWindow::stopped_at_end() {
  // Asks the player instead of assuming a pause, since Play may have been pressed between the post
  // and its arrival.
  show_paused(player_.paused());
  show_figures();
}

void PreviewWindow::press_play() {
  const bool playing = player_.toggle_play();
  show_paused(!playing);
  // On a pause the figures are brought up to date at once, not up to half a second later.
  if (!playing) show_figures();
}

void PreviewWindow::slider_action(int action) {
  SliderMove move;
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: move = SliderMove::LineLeft; break;
    case QAbstractSlider::SliderSingleStepAdd: move = SliderMove::LineRight; break;
    case QAbstractSlider::SliderPageStepSub: move = SliderMove::PageLeft; break;
    case QAbstractSlider::SliderPageStepAdd: move = SliderMove::PageRight; break;
    case QAbstractSlider::SliderToMinimum: move = SliderMove::Home; break;
    case QAbstractSlider::SliderToMaximum: move = SliderMove::End; break;
    case QAbstractSlider::SliderMove: move = SliderMove::Thumb; break;
    default: return;
  }
  // For the thumb the slider's position is the choice; for the rest the player's frame is,
  // as the thumb may lag behind it by a timer tick.
  show_paused(player_.slide(move, slider_->sliderPosition()));
  // actionTriggered comes before the slider takes on its new value, so the position set here
  // replaces the one Qt worked out from a thumb that may be behind.
  if (move != SliderMove::Thumb) slider_->setSliderPosition(player_.current_index());
}

void PreviewWindow::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  // Moves made before the window is shown are not reported. The corner includes the title bar and
  // frame, as QWidget::move expects.
  if (isVisible() && hooks_.moved) hooks_.moved(frameGeometry().topLeft());
}

void PreviewWindow::closeEvent(QCloseEvent* event) {
  // The owner destroys the window when it stops; closing it is only the request.
  event->ignore();
  if (hooks_.close_requested) hooks_.close_requested();
}

// The base class is not called, as it would hide the window while the preview still runs.
void PreviewWindow::reject() {
  if (hooks_.close_requested) hooks_.close_requested();
}

}  // namespace psx::vidmora::app
