/*
 * Runs a real playback engine and its view inside a main window and compares what the view paints
 * with what the engine decoded. A rig wires the two: the engine's view calls pass through a
 * forwarding front end, and playback time moves only when a test steps the manual clock and fires
 * the timer by hand. A typical test opens a small generated movie, plays it, grabs the view's
 * pixels and checks them against a picture read directly from the engine's bitmap. Window sizes,
 * full screen and the quality dialog are checked mainly through widget state.
 */
#include "reelix/app/display/reelix_view.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "platform/audio/capture_wave_out.h"
#include "platform/timing/clock.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/picture_view.h"
#include "reelix/app/display/quality_dialog.h"
#include "reelix/engine/playback_engine.h"
#include "reelix/engine/tests/movie_fixtures.h"

namespace psx::reelix::app {
namespace {

using testing::MovieShape;
using testing::TempDir;

// The shell's part: the engine's view calls go to the view.
struct ForwardingShell : FrontEnd {
  // Null until the rig sets it, and the calls below use it unchecked, so no movie may be opened
  // before that.
  ReelixView* view = nullptr;
  bool setup_display(const platform::BitmapInfoHeader& p, const platform::BitmapInfoHeader& b) override {
    return view->setup_display(p, b);
  }
  void apply_window_size() override { view->apply_window_size(); }
  void release_display() override { view->release_display(); }
  void enter_playing() override { view->enter_full_screen(); }
  void leave_playing() override { view->leave_full_screen(); }
  bool full_screen() const override { return view->full_screen_active(); }
  void repaint() override { view->show_new_picture(); }
};

struct Movie {
  TempDir dir{"reelix-view"};
  std::string path;
  explicit Movie(const MovieShape& shape)
      : path(testing::write_movie(dir, "MOVIE.STR", testing::author_sectors(shape))) {}
};

// 64 x 32: wider than any screen, so a back surface has bands above and below it.
const Movie& wide_movie() {
  static const Movie m({.width = 64, .height = 32, .frames = 30});
  return m;
}

// The engine on a manual clock and timer with the capture sink, and the view in a main
// window with borders, a bar above the view and uneven margins.
struct ViewRig {
  // Declaration order matters: members die in reverse, so the frame and its child view go before
  // the engine the view refers to, and the engine goes before the shell and clock it was given.
  platform::ManualClock clock{100000};
  std::shared_ptr<platform::CaptureLog> sound = std::make_shared<platform::CaptureLog>();
  // The rig doesn't own this stream: the opener hands it over and keeps only the pointer, so
  // step() uses it only while the engine reports its audio open.
  platform::WaveOut* wave = nullptr;
  ManualTickTimer* timer = nullptr;
  ForwardingShell shell;
  std::unique_ptr<PlaybackEngine> engine;
  QWidget frame;
  ReelixView* view = nullptr;

  explicit ViewRig(const DisplayOptions& options = {}, const DisplayCapabilities& display = {}) {
    PlaybackOptions o;
    o.clock = &clock;
    o.wave_opener = [this](const platform::PcmFormat& format, platform::WaveDoneCallback done) {
      auto opened = platform::CaptureWaveOut::open(format, std::move(done), sound, &clock);
      wave = opened.stream.get();
      return opened;
    };
    auto t = std::make_unique<ManualTickTimer>();
    timer = t.get();
    o.timer = std::move(t);
    engine = std::make_unique<PlaybackEngine>(shell, std::move(o));

    auto* layout = new QVBoxLayout(&frame);
    // The four margins differ, so size arithmetic that took the borders for symmetric or forgot
    // the bar would fail: 7 + 9 = 16 pixels are lost across, 5 + 11 + 20 + 3 = 39 down.
    layout->setContentsMargins(7, 5, 9, 11);
    layout->setSpacing(3);
    auto* bar = new QLabel(QStringLiteral("bar"), &frame);
    bar->setFixedHeight(20);
    layout->addWidget(bar);
    view = new ReelixView(&frame, *engine, &frame);
    layout->addWidget(view, 1);
    view->options() = options;
    view->set_display_capabilities(display);
    shell.view = view;
    frame.resize(300, 260);
    frame.move(40, 30);
    frame.show();
  }

  // The movie goes while the view is still there.
  ~ViewRig() { engine->close_movie(); }

  bool open(const std::string& path) {
    engine->playlist().push_back({0, 0, path});
    return engine->open_entry(static_cast<int>(engine->playlist().size()) - 1);
  }
  // Advances the clock in slices no longer than the timer's period and fires the timer after each,
  // so no tick is skipped: 10 ms with a period of 4 become 4, 4 and 2. The timer is asked again
  // before each slice, so a stop or a new period counts at once; while it is stopped, the rest
  // passes in one slice. The engine idles once, at the end.
  void step(std::uint64_t ms) {
    while (ms > 0) {
      const std::uint64_t d = timer->running() ? std::min<std::uint64_t>(ms, timer->period()) : ms;
      clock.advance(d);
      if (engine->audio_open() && wave) wave->position();
      timer->fire();
      ms -= d;
    }
    engine->idle(false);
  }
  // Playback moments 10 ms apart, the user-interface thread idling after each.
  void play_for(std::uint64_t ms) {
    for (std::uint64_t t = 0; t < ms; t += 10) step(10);
  }
  // One common format, because QImage's comparison treats pictures of different formats as
  // unequal.
  QImage grab() const { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

// The W x H picture in the engine's bitmap, read here from the layouts the decoder
// writes: its top H lines and right W columns.
QImage picture_in_bitmap(const PlaybackEngine& engine) {
  // Works out the expected pixels without the view, so a mistake in the view's own reading of the
  // bitmap shows as a difference. The bitmap can be larger than the picture: with w16 = 32 and w =
  // 20, the first pixel comes from column 12.
  const PicturePipeline& p = engine.pipeline();
  const int w = p.width(), h = p.height(), w16 = p.width16(), h16 = p.height16();
  const std::uint8_t* bits = p.bitmap().data();
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int column = w16 - w + x;
      if (p.flags.packed) {
        // Packed rows run top-down, four bytes for two pixels. Column 13 lies in pair 6, at byte
        // 24: its luma is byte 2 of the pair, and it shares the chroma in bytes 1 and 3 with
        // column 12.
        const std::uint8_t* pair =
            bits + static_cast<std::size_t>(y) * p.stride() + static_cast<std::size_t>(column / 2) * 4;
        image.setPixel(x, y, platform::ui::yuv_to_rgb(pair[(column & 1) * 2], pair[1], pair[3]));
      } else {
        // The 32-bit rows run bottom-up, so the top line is the last of the h16 rows, and a
        // pixel's bytes are blue, green, red.
        const std::uint8_t* px =
            bits + static_cast<std::size_t>(h16 - 1 - y) * p.stride() + static_cast<std::size_t>(column) * 4;
        image.setPixel(x, y, qRgb(px[2], px[1], px[0]));
      }
    }
  }
  return image;
}

QImage blown_up(const QImage& image, int n) {
  QImage out(image.width() * n, image.height() * n, QImage::Format_RGB32);
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x) out.setPixel(x, y, image.pixel(x / n, y / n));
  return out;
}

// Mean difference per channel from the picture the movie was made of.
double distance_from_source(const QImage& shown, int frame) {
  const authoring::RgbPicture source = authoring::test_picture(shown.width(), shown.height(), frame);
  double sum = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      const QRgb c = shown.pixel(x, y);
      const std::uint8_t* s = source.pixel(x, y);
      sum += std::abs(qRed(c) - s[0]) + std::abs(qGreen(c) - s[1]) + std::abs(qBlue(c) - s[2]);
    }
  return sum / (3.0 * shown.width() * shown.height());
}

// A display that takes only the listed entries of kSurfaceOrder. The indices are not checked and
// have to be 0 to 8; display_format keeps its 32-bit default.
DisplayCapabilities accepting(std::initializer_list<int> tries) {
  DisplayCapabilities d;
  d.accepts.fill(false);
  for (int t : tries) d.accepts[static_cast<std::size_t>(t)] = true;
  return d;
}

TEST(ReelixView, ShowsThePlayingFramePixelForPixelOnEveryPath) {
  struct Path {
    const char* name;
    bool direct_draw;
    DisplayCapabilities display;
    bool surface, overlay, yuy2;
  };
  // The surfaces picked here hold eight bits per channel or the decoder's own YUY2 bytes, so exact
  // equality can be asked for. {1, 2, 7, 8} leaves out the YUY2 entry 0, which makes the 24-bit
  // RGB overlay, entry 1, the first accepted.
  const Path paths[] = {
      {"stretch", false, {}, false, false, false},
      {"YUY2 overlay", true, {}, true, true, true},
      {"RGB overlay", true, accepting({1, 2, 7, 8}), true, true, false},
      {"off-screen surface", true, accepting({8}), true, false, false},
  };
  for (const Path& path : paths) {
    for (const int n : {1, 2}) {
      SCOPED_TRACE(std::string(path.name) + " x" + std::to_string(n));
      ViewRig rig({.direct_draw = path.direct_draw, .window_size = n}, path.display);
      ASSERT_TRUE(rig.open(wide_movie().path));
      EXPECT_EQ(rig.view->surface() != nullptr, path.surface);
      EXPECT_EQ(rig.view->overlay(), path.overlay);
      EXPECT_EQ(rig.engine->pipeline().flags.packed, path.yuy2);
      // The client area whatever the borders around it.
      EXPECT_EQ(rig.view->size(), QSize(64 * n, 32 * n));

      const QImage first = rig.grab();
      rig.engine->play();
      rig.play_for(1000);
      ASSERT_GT(rig.engine->frames_shown(), 10u);
      // This reading and the view's could share a mistake and still agree, so the result is also
      // held against the source picture. Frames count from 0: after 15 shown, the last is number
      // 14. The limit of 12 per channel leaves room for coding loss.
      const QImage shown = picture_in_bitmap(*rig.engine);
      const QImage grabbed = rig.grab();
      EXPECT_EQ(grabbed, blown_up(shown, n));
      EXPECT_NE(grabbed, first);
      // The right frame, the right way up.
      EXPECT_LT(distance_from_source(shown, static_cast<int>(rig.engine->frames_shown()) - 1), 12.0);
      EXPECT_EQ(rig.view->current_picture(), shown.convertToFormat(QImage::Format_RGB888));
    }
  }
}

TEST(ReelixView, ADisplayWithoutYuy2ButWith565GetsAnRgbOverlayAnd32BitPictures) {
  ViewRig rig({.direct_draw = true}, accepting({5, 6, 7, 8}));
  ASSERT_TRUE(rig.open(wide_movie().path));
  ASSERT_NE(rig.view->surface(), nullptr);
  EXPECT_EQ(rig.view->surface()->chosen_try(), 5);
  EXPECT_TRUE(rig.view->overlay());
  EXPECT_FALSE(rig.view->yuy2());
  EXPECT_FALSE(rig.engine->pipeline().flags.packed);
  // 5-6-5 loses the low bits only.
  const QImage shown = picture_in_bitmap(*rig.engine);
  const QImage grabbed = rig.grab();
  // The largest difference in any channel of any pixel. Dropping the low three bits of an
  // eight-bit channel costs at most 7, which the limit of 8 admits; exact equality would fail.
  int worst = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      const QRgb a = shown.pixel(x, y), b = grabbed.pixel(x, y);
      worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                        std::abs(qBlue(a) - qBlue(b))});
    }
  EXPECT_LE(worst, 8);

  // A display that takes no surface at all: the stretch, silently.
  ViewRig none({.direct_draw = true}, accepting({}));
  ASSERT_TRUE(none.open(wide_movie().path));
  EXPECT_EQ(none.view->surface(), nullptr);
  EXPECT_EQ(none.grab(), picture_in_bitmap(*none.engine));
}

// The running movie keeps its 32-bit pictures and its stretch path although the option has
// changed. The next opening takes the first accepted entry, YUY2, and the decoder switches to
// packed pictures with it.
TEST(ReelixView, DirectDrawChangesNothingUntilTheNextMovie) {
  ViewRig rig;
  ASSERT_TRUE(rig.open(wide_movie().path));
  rig.engine->play();
  rig.play_for(200);
  rig.view->toggle_direct_draw();
  EXPECT_TRUE(rig.view->options().direct_draw);
  EXPECT_EQ(rig.view->surface(), nullptr);
  rig.play_for(200);
  EXPECT_EQ(rig.grab(), picture_in_bitmap(*rig.engine));
  rig.engine->stop_command();
  ASSERT_TRUE(rig.open(wide_movie().path));
  EXPECT_TRUE(rig.view->yuy2());
  EXPECT_TRUE(rig.engine->pipeline().flags.packed);
  // Closing releases it.
  rig.engine->close_movie();
  EXPECT_EQ(rig.view->surface(), nullptr);
  EXPECT_FALSE(rig.view->overlay());
}

TEST(ReelixView, NothingLoadedShowsOnlyTheBackground) {
  ViewRig rig({.direct_draw = true});
  QImage black(rig.view->size(), QImage::Format_RGB32);
  black.fill(Qt::black);
  EXPECT_EQ(rig.grab(), black);
  EXPECT_TRUE(rig.view->current_picture().isNull());
  // An overlay's background is the colour key.
  platform::BitmapInfoHeader picture;
  picture.width = 64;
  picture.height = 32;
  picture.bit_count = 32;
  // Called directly, without a movie: there is a surface but no decoded picture, so the key alone
  // fills the view.
  EXPECT_TRUE(rig.view->setup_display(picture, picture));
  QImage key(rig.view->size(), QImage::Format_RGB32);
  key.fill(kColourKey);
  EXPECT_EQ(rig.grab(), key);
}

TEST(ReelixView, TheOverlayStaysOnTheScreenWhenTheWindowIsPartlyOff) {
  ViewRig rig({.direct_draw = true, .window_size = 2});
  ASSERT_TRUE(rig.open(wide_movie().path));
  const QImage whole = rig.grab();
  const QRect screen = rig.view->screen()->geometry();
  // The view's left 40 pixels off the screen.
  const int view_left = rig.view->mapToGlobal(QPoint(0, 0)).x() - rig.frame.geometry().x();
  rig.frame.move(screen.x() - view_left - 40 - (rig.frame.geometry().x() - rig.frame.frameGeometry().x()),
                 rig.frame.frameGeometry().y());
  ASSERT_EQ(rig.view->mapToGlobal(QPoint(0, 0)).x(), screen.x() - 40);

  const OverlayRects r = rig.view->overlay_rects();
  EXPECT_TRUE(screen.contains(r.destination));
  // At scale 2 the 40 lost columns are exactly 20 of the picture's, so the rest can be compared
  // pixel for pixel.
  EXPECT_EQ(r.destination.width(), 128 - 40);
  const QImage clipped = rig.grab();
  for (int y = 0; y < whole.height(); ++y) {
    for (int x = 0; x < whole.width(); ++x) {
      // Off the screen nothing is shown; on it, the picture where it would be.
      ASSERT_EQ(clipped.pixel(x, y), x < 40 ? kColourKey : whole.pixel(x, y)) << x << "," << y;
    }
  }
}

TEST(ReelixView, FullScreenCoversTheScreenAndAClickLeavesIt) {
  for (const bool direct_draw : {false, true}) {
    SCOPED_TRACE(direct_draw ? "surface" : "stretch");
    ViewRig rig({.direct_draw = direct_draw});
    ASSERT_TRUE(rig.open(wide_movie().path));
    const QRect before = rig.frame.geometry();
    QSignalSpy left(rig.view, &ReelixView::full_screen_left);
    QSignalSpy clicked(rig.view, &ReelixView::clicked);

    rig.view->enter_full_screen();  // the option is off: nothing
    EXPECT_FALSE(rig.view->full_screen_active());
    rig.view->toggle_full_screen(true);  // on while playing: at once
    ASSERT_TRUE(rig.view->full_screen_active());
    const QRect screen = rig.view->screen()->geometry();
    EXPECT_EQ(QRect(rig.view->mapToGlobal(QPoint(0, 0)), rig.view->size()), screen);
    EXPECT_TRUE(rig.frame.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(QWidget::mouseGrabber(), rig.view);
    // The picture keeps its shape across the screen, black around it.
    const QImage full = rig.grab();
    // On a 1024 x 768 screen, 64 x 32 becomes 1024 x 512 starting at row 128, so the corners lie
    // in the bands. They have to be black on both paths, not the colour key.
    const QRect fitted = fit_screen({64, 32}, screen.size());
    EXPECT_EQ(full.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(full.pixel(full.width() - 1, full.height() - 1), qRgb(0, 0, 0));
    const QImage shown = picture_in_bitmap(*rig.engine);
    // Traces the centre back to the decoded picture: on a 1024 x 768 screen, (511, 383) comes from
    // (511 * 64 / 1024, 255 * 32 / 512) = (31, 15).
    const QPoint at = fitted.center();
    const QPoint from((at.x() - fitted.x()) * 64 / fitted.width(),
                      (at.y() - fitted.y()) * 32 / fitted.height());
    bool found = false;  // rounding of the stretch aside
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) found |= full.pixel(at) == shown.pixel(from + QPoint(dx, dy));
    EXPECT_TRUE(found);

    // The click that leaves full screen is used up by it: full_screen_left is sent once, clicked
    // is not. Only the next click, on the normal window, is reported.
    QTest::mouseClick(rig.view, Qt::LeftButton);
    EXPECT_FALSE(rig.view->full_screen_active());
    EXPECT_FALSE(rig.view->options().full_screen);
    EXPECT_EQ(left.count(), 1);
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(rig.frame.geometry(), before);
    EXPECT_FALSE(rig.frame.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    QTest::mouseClick(rig.view, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_FALSE(rig.view->leave_full_screen());

    // Playing enters it; stopping always leaves it, and stay on top holds afterwards.
    rig.view->options().full_screen = true;
    rig.view->toggle_stay_on_top();
    rig.engine->play();
    EXPECT_TRUE(rig.view->full_screen_active());
    rig.view->toggle_full_screen(true);  // off: what shows stays until it is left
    EXPECT_TRUE(rig.view->full_screen_active());
    rig.play_for(300);
    rig.engine->stop_command();
    EXPECT_FALSE(rig.view->full_screen_active());
    EXPECT_EQ(rig.frame.geometry(), before);
    // Full screen sets this same flag for itself, so leaving has to return to the stay-on-top
    // option instead of simply clearing it.
    EXPECT_TRUE(rig.frame.windowFlags() & Qt::WindowStaysOnTopHint);
    // Qt hides a window when its flags are changed, so it has to be shown again afterwards.
    EXPECT_TRUE(rig.frame.isVisible());
    rig.view->toggle_stay_on_top();
    EXPECT_FALSE(rig.frame.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(rig.frame.geometry(), before);
  }
}

TEST(ReelixView, WindowSizesFollowThePictureAndTheAspectOption) {
  ViewRig rig;
  platform::BitmapInfoHeader picture;
  picture.width = 256;
  picture.height = 240;
  picture.bit_count = 32;
  rig.view->setup_display(picture, picture);
  rig.view->apply_window_size();
  EXPECT_EQ(rig.view->size(), QSize(256, 240));
  rig.view->toggle_aspect_correct();
  EXPECT_EQ(rig.view->size(), QSize(319, 240));
  // The factor multiplies the corrected, already truncated width: 240 x 1.333 gives 319, then 957.
  // Correcting after scaling would give 959.
  rig.view->set_window_size(3);
  EXPECT_EQ(rig.view->size(), QSize(3 * 319, 3 * 240));
  rig.view->toggle_aspect_correct();
  rig.view->set_window_size(2);
  EXPECT_EQ(rig.view->size(), QSize(512, 480));
  EXPECT_EQ(rig.view->options().window_size, 2);

  // Maximum: one side of the work area filled, centred along the other, the picture's shape.
  rig.view->set_window_size(-1);
  EXPECT_EQ(rig.view->options().window_size, -1);
  const QRect work = rig.view->screen()->availableGeometry();
  const QRect outer = rig.frame.frameGeometry();
  EXPECT_TRUE(work.contains(outer));
  // Which side fills depends on the screen's shape and the borders, so either is accepted.
  const bool full_height = outer.top() == work.top() && outer.height() == work.height();
  const bool full_width = outer.left() == work.left() && outer.width() == work.width();
  EXPECT_TRUE(full_height || full_width);
  EXPECT_LE(std::abs(outer.center().x() - work.center().x()), 1);
  EXPECT_LE(std::abs(outer.center().y() - work.center().y()), 1);
  EXPECT_LE(std::abs(rig.view->width() - rig.view->height() * 256 / 240), 1);
}

TEST(PictureQualityDialog, IsLaidOutAsItsResourceWithTheRange) {
  QualityDialog dialog({5, -3, 40});
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("画質調整"));
  EXPECT_EQ(dialog.size(), platform::ui::DialogUnits(dialog.font()).size(99, 75));
  struct Row {
    int id, value;
  };
  for (const Row& row : {Row{kIdContrast, 5}, Row{kIdColor, -3}, Row{kIdBright, 40}}) {
    auto* spin = dialog.findChild<QSpinBox*>(QString::number(row.id));
    ASSERT_NE(spin, nullptr) << row.id;
    EXPECT_EQ(spin->minimum(), -40);
    EXPECT_EQ(spin->maximum(), 40);
    EXPECT_EQ(spin->value(), row.value);
  }
  QStringList labels;
  // Compared as a list, so the order in which the labels were created counts too.
  for (const QLabel* label : dialog.findChildren<QLabel*>()) labels << label->text();
  EXPECT_EQ(labels,
            (QStringList{QStringLiteral("Contrast"), QStringLiteral("Huge"), QStringLiteral("Bright")}));
  EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("1"))->text(), QStringLiteral("OK"));
  EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("2"))->text(), QStringLiteral("ｷｬﾝｾﾙ"));
  // 1019 is the contrast spin box: 99 becomes 40 in the first value below.
  dialog.findChild<QSpinBox*>(QStringLiteral("1019"))->setValue(99);  // held to the range
  EXPECT_EQ(dialog.values(), (QualityValues{40, -3, 40}));
}

TEST(PictureQualityDialog, OkStoresTheValuesAndCancelLeavesThem) {
  ViewRig rig;
  for (const int button : {platform::ui::kIdCancel, platform::ui::kIdOk}) {
    // Queued beforehand, because picture_quality_dialog() blocks in the dialog's event loop; the
    // timer fires inside that loop and plays the user.
    QTimer::singleShot(0, [button] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      dialog->findChild<QSpinBox*>(QString::number(kIdContrast))->setValue(20);
      dialog->findChild<QSpinBox*>(QString::number(kIdBright))->setValue(-40);
      dialog->findChild<QPushButton*>(QString::number(button))->click();
    });
    // Fresh for each button. The colour box isn't touched, so OK has to hand back its 2, while
    // Cancel leaves all three values alone.
    int contrast = 1, color = 2, bright = 3;
    const bool ok = rig.view->picture_quality_dialog(contrast, color, bright);
    EXPECT_EQ(ok, button == platform::ui::kIdOk);
    if (ok) {
      EXPECT_EQ((QualityValues{contrast, color, bright}), (QualityValues{20, 2, -40}));
    } else {
      EXPECT_EQ((QualityValues{contrast, color, bright}), (QualityValues{1, 2, 3}));
    }
  }
}

}  // namespace
}  // namespace psx::reelix::app
