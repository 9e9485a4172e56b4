#include "reelix/app/display/reelix_view.h"

#include <QMouseEvent>
#include <QPainter>

#include "reelix/engine/playback_engine.h"

namespace psx::reelix::app {

ReelixView::ReelixView(QWidget* frame, const PlaybackEngine& engine, QWidget* parent)
    : QWidget(parent), frame_(frame), engine_(engine) {}

ReelixView::~ReelixView() = default;

bool ReelixView::setup_display(const platform::BitmapInfoHeader&, const platform::BitmapInfoHeader&) {
  return false;
}
void ReelixView::apply_window_size() {}
void ReelixView::release_display() {}
void ReelixView::enter_full_screen() {}
bool ReelixView::leave_full_screen() { return false; }
void ReelixView::show_new_picture() { repaint(); }
void ReelixView::set_window_size(int n) { options_.window_size = n; }
void ReelixView::toggle_aspect_correct() { options_.aspect_correct = !options_.aspect_correct; }
void ReelixView::toggle_full_screen(bool) { options_.full_screen = !options_.full_screen; }
void ReelixView::toggle_direct_draw() { options_.direct_draw = !options_.direct_draw; }
void ReelixView::toggle_stay_on_top() { options_.stay_on_top = !options_.stay_on_top; }
bool ReelixView::picture_quality_dialog(int&, int&, int&) { return false; }
QImage ReelixView::current_picture() const { return {}; }

void ReelixView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
}

void ReelixView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit clicked();
}

}  // namespace psx::reelix::app
