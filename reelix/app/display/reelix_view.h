// Reelix's view inside the main window: paints the engine's bitmap, owns the display
// options, resizes the main window (`frame`) to the picture and does full screen.
//
// Threads: UI thread only. The engine's bitmap is read only while painting; the engine
// decodes into it on the same thread.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <optional>

#include "platform/avi/avi_format.h"
#include "reelix/app/display/display_geometry.h"
#include "reelix/app/display/surface_layer.h"

namespace psx::reelix {
class PlaybackEngine;
}

namespace psx::reelix::app {

// Display options, persisted by the shell in section "Settings" ("DirectDraw", "WindowSize",
// "FullScreen", "AspectCorrect", "StayOnTop").
struct DisplayOptions {
  bool direct_draw = false;
  bool full_screen = false;
  bool aspect_correct = false;
  bool stay_on_top = false;
  int window_size = 1;  // 1, 2, 3, or -1 for Maximum
};

// Paints through a stretch of the 32-bit bitmap, or with the "Direct Draw" option through
// our own surface layer (an overlay or off-screen back surface chosen in nine tries; a
// YUY2 overlay makes the decoder write packed YUY2). The engine outlives the view; the
// view reads its bitmap and headers while painting only.
class ReelixView : public QWidget {
  Q_OBJECT

 public:
  ReelixView(QWidget* frame, const PlaybackEngine& engine, QWidget* parent = nullptr);
  ~ReelixView() override;

  DisplayOptions& options() { return options_; }
  const DisplayOptions& options() const { return options_; }

  // What the engine's FrontEnd view calls forward to (the shell's FrontEnd forwards):
  // Returns whether the decoder must produce packed YUY2.
  bool setup_display(const platform::BitmapInfoHeader& picture, const platform::BitmapInfoHeader& buffer);
  void apply_window_size();
  void release_display();
  void enter_full_screen();  // only acts when options().full_screen
  bool leave_full_screen();  // false when full screen was not active
  bool full_screen_active() const { return full_screen_active_; }
  void show_new_picture();  // a new picture is in the engine's bitmap: repaint without erasing

  // The view's commands (the shell's command table calls these; check rules read options()):
  void set_window_size(int n);   // 1, 2, 3, -1
  void toggle_aspect_correct();  // then apply_window_size()
  void toggle_full_screen(bool playing);
  void toggle_direct_draw();  // takes effect at the next setup_display
  void toggle_stay_on_top();
  // The main window's z-order from options().stay_on_top, as the saved value is applied at
  // start-up.
  void apply_stay_on_top();
  // "画質調整..." dialog: on OK stores the three values and returns true (the shell applies
  // them to the engine's picture settings); Cancel leaves them and returns false.
  bool picture_quality_dialog(int& contrast, int& color, int& bright);

  // The picture as shown (W x H, 24-bit), for Save BMP; null while nothing is loaded.
  QImage current_picture() const;

  // What the surface layer accepts; used by the next setup_display.
  void set_display_capabilities(const DisplayCapabilities& display) { display_ = display; }
  // The display of the open movie: a back surface (the "Direct Draw" path) or none.
  const BackSurface* surface() const { return surface_ ? &*surface_ : nullptr; }
  bool overlay() const { return surface_ && surface_->overlay(); }
  bool yuy2() const { return surface_ && surface_->yuy2(); }
  // The picture's place in the back surface, or in a screen-sized area for the stretch.
  const QRect& picture_rect() const { return picture_rect_; }
  QSize corrected() const { return corrected_; }
  // The overlay's rectangles for where the view is now.
  OverlayRects overlay_rects() const;

 signals:
  // A left click that did not leave full screen (the shell toggles pause while playing).
  void clicked();
  // A left click left full screen: options().full_screen is now off.
  void full_screen_left();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QSize picture_size() const;
  QRect screen_rect() const;  // global coordinates
  QRect view_rect() const;    // the client area, global coordinates
  // The W x H picture out of the engine's bitmap (its top H lines, right W columns).
  QImage picture_image() const;
  void paint_surface(QImage& canvas);
  void set_topmost(bool on);
  void set_erase_colour();

  QWidget* frame_;
  const PlaybackEngine& engine_;
  DisplayOptions options_;
  DisplayCapabilities display_;
  platform::BitmapInfoHeader picture_;
  platform::BitmapInfoHeader buffer_;
  QSize screen_;
  QSize corrected_;
  QRect picture_rect_;
  std::optional<BackSurface> surface_;
  bool full_screen_active_ = false;
  QRect saved_frame_;
  QImage canvas_;  // the view's pixels, composed before they are drawn
};

}  // namespace psx::reelix::app
