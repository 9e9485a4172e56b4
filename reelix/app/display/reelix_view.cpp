/*
 * Composes each repaint in a canvas of the view's size and fits the main window around the view.
 * setup_display chooses between a back surface and a plain stretch, and sets picture_rect_ to
 * suit; paintEvent then follows whichever was chosen. Window sizes and full screen both work by
 * changing the frame's geometry, from which the view gets its own. Entering full screen saves the
 * frame's geometry, and leaving restores it along with the stay-on-top option.
 */
#include "reelix/app/display/reelix_view.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

#include "platform/ui/picture_view.h"
#include "reelix/app/display/quality_dialog.h"
#include "reelix/engine/playback_engine.h"

namespace psx::reelix::app {
namespace {

// With an overlay the canvas is first filled with the key, since present() then replaces only
// pixels that hold it.
QRgb erase_colour(bool overlay) { return overlay ? kColourKey : qRgb(0, 0, 0); }

}  // namespace

ReelixView::ReelixView(QWidget* frame, const PlaybackEngine& engine, QWidget* parent)
    : QWidget(parent), frame_(frame), engine_(engine) {
  // Until the first movie the picture is 320 x 224.
  picture_.width = 320;
  picture_.height = 224;
  buffer_ = picture_;
  buffer_.bit_count = 32;
  corrected_ = corrected_size(picture_size());
  // screen_ is still empty here, so screen_rect() gives the whole screen.
  screen_ = screen_rect().size();
  setAttribute(Qt::WA_OpaquePaintEvent);
  setCursor(Qt::ArrowCursor);
  set_erase_colour();
  // The view gets no move event of its own when only the main window moves, so it watches the
  // frame; the destructor undoes this.
  if (frame_) frame_->installEventFilter(this);
}

ReelixView::~ReelixView() {
  if (full_screen_active_) releaseMouse();
  if (frame_) frame_->removeEventFilter(this);
}

QSize ReelixView::picture_size() const { return {picture_.width, std::abs(picture_.height)}; }

QRect ReelixView::screen_rect() const {
  const QScreen* s = screen();
  const QRect whole = s ? s->geometry() : QRect(0, 0, 640, 480);
  // The size is the one stored by the constructor or the last setup_display, so it agrees with the
  // shape the surface was made for; the origin is that of the screen the view is on now.
  return screen_.isEmpty() ? whole : QRect(whole.topLeft(), screen_);
}

QRect ReelixView::view_rect() const { return {mapToGlobal(QPoint(0, 0)), size()}; }

OverlayRects ReelixView::overlay_rects() const {
  return clip_overlay(picture_rect_, view_rect(), screen_rect());
}

bool ReelixView::setup_display(const platform::BitmapInfoHeader& picture,
                               const platform::BitmapInfoHeader& buffer) {
  picture_ = picture;
  buffer_ = buffer;
  surface_.reset();
  // Must precede both fits below, which use the screen's current size.
  if (const QScreen* s = screen()) screen_ = s->geometry().size();
  const QSize size = picture_size();
  if (options_.direct_draw) {
    // Any step that fails leaves the stretch path, silently.
    const SurfaceFit fit = fit_surface(size, screen_);
    surface_ = BackSurface::create(fit.surface, display_);
    if (surface_) picture_rect_ = fit.picture;
  }
  // Here the rectangle lies in a screen-sized area, while above it lies in the back surface, whose
  // size can differ. Code reading picture_rect_ has to know which path is active.
  if (!surface_) picture_rect_ = fit_screen(size, screen_);
  corrected_ = corrected_size(size);
  // The fill colour depends on whether the new surface is an overlay, so this follows the choice
  // of surface.
  set_erase_colour();
  update();
  return yuy2();
}

void ReelixView::release_display() {
  surface_.reset();
  set_erase_colour();
  update();
}

void ReelixView::set_erase_colour() {
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor::fromRgb(erase_colour(overlay())));
  setPalette(p);
}

void ReelixView::show_new_picture() { update(); }

// --- painting

QImage ReelixView::picture_image() const {
  const PicturePipeline& pipeline = engine_.pipeline();
  const int w16 = buffer_.width;
  const int h16 = std::abs(buffer_.height);
  const QSize size = picture_size();
  const auto stride = static_cast<std::ptrdiff_t>(w16) * 4;
  const auto bitmap = pipeline.bitmap();
  // The bitmap must hold the full buffer and the buffer must hold the picture; otherwise a null
  // image is returned and nothing is read out of bounds.
  if (size.isEmpty() || w16 < size.width() || h16 < size.height() ||
      bitmap.size() < static_cast<std::size_t>(stride * h16)) {
    return {};
  }
  platform::ui::PictureBuffer b;
  b.width = size.width();
  b.height = size.height();
  b.stride = stride;
  if (pipeline.flags.packed) {
    // Top-down; the start stays on a whole pixel pair.
    b.layout = platform::ui::PixelLayout::Yuy2;
    // YUY2 keeps two pixels in four bytes, so the skipped columns are halved, cut to a whole
    // number and multiplied by 4. Skipping 10 columns gives 20 bytes; skipping 3 gives 4 bytes, or
    // two pixels. A start inside a pair would mix up brightness and colour bytes.
    b.pixels = bitmap.data() + (w16 - size.width()) / 2 * 4;
  } else {
    b.layout = platform::ui::PixelLayout::Bgrx32BottomUp;
    // Rows are stored from the bottom line up, so skipping the first ones drops the lowest lines.
    // For a 320 x 240 buffer and a picture 224 high, that is 16 rows of 1280 bytes.
    b.pixels = bitmap.data() + (h16 - size.height()) * stride + (w16 - size.width()) * 4;
  }
  return platform::ui::to_image(b);
}

// Needs surface_ to be set, which paintEvent checks. The picture goes into the surface first and
// from there to the canvas.
void ReelixView::paint_surface(QImage& canvas) {
  BackSurface& surface = *surface_;
  const QSize size = picture_size();
  if (surface.yuy2()) {
    if (!engine_.pipeline().flags.packed) return;  // the decoder has not switched yet
    surface.copy_yuy2(engine_.pipeline().bitmap(), static_cast<std::size_t>(buffer_.width) * 4,
                      buffer_.width - size.width(), size.width(), size.height(), picture_rect_);
  } else {
    surface.stretch_rgb(picture_image(), picture_rect_);
  }
  // Screen and view rectangles are global; subtracting the view's origin turns them into canvas
  // coordinates.
  const QPoint origin = mapToGlobal(QPoint(0, 0));
  if (full_screen_active_) {
    // With aspect correction the picture alone is stretched over the screen; without it the bands
    // are shown too, and the picture keeps its own shape.
    const QRect source = options_.aspect_correct ? picture_rect_ : surface.rect();
    surface.present(canvas, source, screen_rect().translated(-origin));
  } else if (surface.overlay()) {
    const OverlayRects r = overlay_rects();
    surface.present(canvas, r.source, r.destination.translated(-origin), kColourKey);
  } else {
    surface.present(canvas, picture_rect_, view_rect().translated(-origin));
  }
}

void ReelixView::paintEvent(QPaintEvent*) {
  // The canvas is refilled on every paint, so nothing from an earlier picture remains. It also
  // covers the whole view, which WA_OpaquePaintEvent requires because Qt no longer clears the
  // background.
  if (canvas_.size() != size()) canvas_ = QImage(size(), QImage::Format_RGB32);
  canvas_.fill(erase_colour(overlay()));
  if (engine_.loaded()) {
    if (surface_) {
      paint_surface(canvas_);
    } else {
      const QImage picture = picture_image();
      if (!picture.isNull()) {
        QPainter p(&canvas_);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // In full screen the view is as large as the screen, so picture_rect_ can be used directly
        // as view coordinates.
        p.drawImage(full_screen_active_ && !options_.aspect_correct ? picture_rect_ : rect(), picture);
      }
    }
  }
  QPainter painter(this);
  painter.drawImage(0, 0, canvas_);
}

QImage ReelixView::current_picture() const {
  if (!engine_.loaded()) return {};
  return picture_image().convertToFormat(QImage::Format_RGB888);
}

// --- where the view is

void ReelixView::moveEvent(QMoveEvent*) { update(); }
void ReelixView::resizeEvent(QResizeEvent*) { update(); }

bool ReelixView::eventFilter(QObject* watched, QEvent* event) {
  // The overlay follows the main window: repaint where it went.
  if (watched == frame_ && event->type() == QEvent::Move) update();
  return QWidget::eventFilter(watched, event);
}

// --- window sizes

void ReelixView::apply_window_size() {
  if (!frame_) return;
  const QSize picture = options_.aspect_correct ? corrected_ : picture_size();
  if (options_.window_size == -1) {
    const QScreen* s = screen();
    if (!s) return;
    // Two frame sizes are passed because move() places the outer frame while resize() sets the
    // size without it.
    const FramePlacement place = maximum_placement(s->availableGeometry(), frame_->frameGeometry().size(),
                                                   frame_->size(), size(), picture);
    frame_->resize(place.size);
    frame_->move(place.position);
    return;
  }
  // An option outside 1 to 3 is brought into range. With n = 2 and a picture of 320 x 224 the view
  // becomes 640 x 448, and the frame grows by the same amount as the view.
  const int n = std::clamp(options_.window_size, 1, 3);
  frame_->resize(frame_size_for_client(frame_->size(), size(), picture * n));
}

void ReelixView::set_window_size(int n) {
  options_.window_size = n == -1 ? -1 : std::clamp(n, 1, 3);
  apply_window_size();
}

void ReelixView::toggle_aspect_correct() {
  options_.aspect_correct = !options_.aspect_correct;
  apply_window_size();
}

// --- full screen and z-order

void ReelixView::set_topmost(bool on) {
  if (!frame_) return;
  const Qt::WindowFlags flags = frame_->windowFlags().setFlag(Qt::WindowStaysOnTopHint, on);
  if (flags == frame_->windowFlags()) return;
  // setWindowFlags hides a widget that is showing, so it is kept for windows not yet visible. For
  // a visible one the widget's record and the native window are updated separately and must get
  // the same flags.
  if (QWindow* window = frame_->windowHandle(); window && frame_->isVisible()) {
    // Told to the window system in place: the window neither hides nor moves.
    frame_->overrideWindowFlags(flags);
    window->setFlags(flags);
  } else {
    frame_->setWindowFlags(flags);
  }
}

void ReelixView::enter_full_screen() {
  if (!options_.full_screen || full_screen_active_ || !frame_) return;
  full_screen_active_ = true;
  // Saved before anything changes the frame; leave_full_screen has no other record of the old
  // place.
  saved_frame_ = frame_->geometry();
  set_topmost(true);
  frame_->setGeometry(full_screen_geometry(frame_->geometry(), view_rect(), screen_rect()));
  // The grab sends clicks anywhere to this view, so mousePressEvent can end full screen, and hides
  // the cursor. Every way out must release it.
  grabMouse(Qt::BlankCursor);
  update();
}

bool ReelixView::leave_full_screen() {
  if (!full_screen_active_) return false;
  // Cleared first, so a repaint caused by the geometry change already uses the window's rules.
  full_screen_active_ = false;
  releaseMouse();
  if (frame_) {
    frame_->setGeometry(saved_frame_);
    set_topmost(options_.stay_on_top);
  }
  update();
  return true;
}

void ReelixView::toggle_full_screen(bool playing) {
  // Switching off leaves a showing full screen alone until it is left.
  options_.full_screen = !options_.full_screen;
  // While nothing plays only the option changes, and a later enter_full_screen acts on it.
  if (options_.full_screen && playing) enter_full_screen();
}

void ReelixView::toggle_direct_draw() { options_.direct_draw = !options_.direct_draw; }

void ReelixView::toggle_stay_on_top() {
  options_.stay_on_top = !options_.stay_on_top;
  apply_stay_on_top();
}

void ReelixView::apply_stay_on_top() {
  // Full screen stays on top until it is left, which applies the option.
  if (!full_screen_active_) set_topmost(options_.stay_on_top);
}

void ReelixView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (leave_full_screen()) {
    // Without this the next enter_full_screen would bring full screen back.
    options_.full_screen = false;
    emit full_screen_left();
  } else {
    emit clicked();
  }
}

// --- picture quality

bool ReelixView::picture_quality_dialog(int& contrast, int& color, int& bright) {
  QualityDialog dialog({contrast, color, bright}, this);
  if (dialog.exec() != QDialog::Accepted) return false;
  const QualityValues v = dialog.values();
  contrast = v.contrast;
  color = v.color;
  bright = v.bright;
  return true;
}

}  // namespace psx::reelix::app
