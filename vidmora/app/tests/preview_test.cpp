// The preview through the main window: started and stopped through the port with its
// window, its sound and its picture in the main window; Copy only while previewing; the
// slider's rules as a person works it (a drag and the arrows pause, Home and End keep
// playing); the button reading "Play" once the preview stopped on its last frame.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "platform/audio/capture_wave_out.h"
#include "platform/ui/command_table.h"
#include "vidmora/app/commands.h"
#include "vidmora/app/engine_preview.h"
#include "vidmora/app/tests/window_fixture.h"
#include "vidmora/core/messages.h"

namespace psx::vidmora::app {
namespace {

using platform::ui::object_name;
using testing::Fixture;

// A window whose preview runs on a clock the test moves, with sound into a capture log.
struct PreviewFixture : Fixture {
  platform::ManualClock clock{1000};
  std::shared_ptr<platform::CaptureLog> log = std::make_shared<platform::CaptureLog>();
  EnginePreview port;
  std::unique_ptr<MainWindow> w;  // goes first

  explicit PreviewFixture(platform::WaveOpener opener = {})
      : port(opener ? std::move(opener) : platform::CaptureWaveOut::opener(log, &clock), clock) {
    preview = &port;
    w = window(load_settings(store));
  }

  // A movie frame in the client area: neither the window colour nor the black of the
  // picture before its first frame.
  bool picture_shown() {
    const QRgb p = w->client()->grab().toImage().pixel(10, 10);
    return p != QApplication::palette().base().color().rgb() && p != qRgb(0, 0, 0);
  }
  // Started, and frame 0 in the main window: the thread has set up and the person sees the
  // movie before touching the controls.
  bool start() {
    return w->commands().execute(cmd::kPreview) && w->running() &&
           QTest::qWaitFor([&] { return picture_shown(); }, 5000);
  }
  PreviewPlayer& player() { return port.preview()->player(); }
  PreviewWindow& stat() { return *port.window(); }
  QString button() { return stat().play_button()->text(); }
  QString label(int id) { return stat().findChild<QLabel*>(object_name(id))->text(); }
};

TEST(VidmoraPreview, StartsAndStopsThroughThePortWithItsWindowSoundAndPicture) {
  PreviewFixture f;
  ASSERT_TRUE(f.start());  // frame 0 shows in the main window
  ASSERT_NE(f.port.preview(), nullptr);
  EXPECT_TRUE(f.port.preview()->running());
  EXPECT_TRUE(f.prompts.save_requests.empty());  // a preview writes no file

  PreviewWindow& stat = f.stat();
  EXPECT_TRUE(stat.isVisible());
  EXPECT_EQ(stat.windowTitle(), QStringLiteral("Preview"));
  EXPECT_EQ(f.label(1095), QStringLiteral("MOVIE.STR"));
  EXPECT_EQ(f.label(1094), QStringLiteral("    0 /    20"));
  EXPECT_EQ(f.label(1100), QStringLiteral(" 00 : 00 : 01"));  // 20 frames at 15 a second
  EXPECT_EQ(f.button(), QStringLiteral("Pause"));
  EXPECT_FALSE(f.player().paused());
  EXPECT_EQ(stat.slider()->maximum(), 19);
  EXPECT_EQ(stat.slider()->pageStep(), 15);
  // Placed at the centre the first time, and that place kept.
  EXPECT_NE(f.w->settings().status_window[0], -1000);
  EXPECT_EQ(stat.frameGeometry().topLeft(),
            QPoint(f.w->settings().status_window[0], f.w->settings().status_window[1]));

  // Running: Stop on; Open, Preview and the options off but the speed; Copy stays on.
  for (const auto& [id, on] : {std::pair{cmd::kStop, true},
                               {cmd::kCopy, true},
                               {cmd::kFast, true},
                               {cmd::kOpen, false},
                               {cmd::kPreview, false},
                               {cmd::kPcmOff, false},
                               {cmd::kGamma, false}})
    EXPECT_EQ(f.w->commands().action(id)->isEnabled(), on) << id;

  // The sound goes through the opener at the movie's own rate.
  ASSERT_EQ(f.log->opened_formats().size(), 1u);
  EXPECT_EQ(f.log->opened_formats()[0].sample_rate, 37800u);
  EXPECT_EQ(f.log->opened_formats()[0].channels, 2);

  QPointer<PreviewWindow> gone(&stat);
  ASSERT_TRUE(f.w->commands().execute(cmd::kStop));
  EXPECT_EQ(f.port.preview(), nullptr);
  EXPECT_TRUE(gone.isNull());
  EXPECT_FALSE(f.w->running());
  EXPECT_FALSE(f.w->source_open());
  EXPECT_TRUE(f.w->commands().action(cmd::kPreview)->isEnabled());
  EXPECT_TRUE(f.w->acceptDrops());
}

TEST(VidmoraPreview, ClosingThePreviewWindowStops) {
  PreviewFixture f;
  ASSERT_TRUE(f.start());
  f.stat().close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !f.w->running(); }, 5000));
  EXPECT_EQ(f.port.window(), nullptr);
}

TEST(VidmoraPreview, AWaveDeviceThatDoesNotOpenOnlyTurnsTheSoundOff) {
  PreviewFixture f([](const platform::PcmFormat&, platform::WaveDoneCallback) {
    return platform::WaveOpenResult{platform::WaveResult::no_device, nullptr, {}};
  });
  ASSERT_TRUE(f.start());
  ASSERT_EQ(f.prompts.notices.size(), 1u);
  EXPECT_EQ(f.prompts.notices[0].text, text::kWaveOpenFailed);
  EXPECT_EQ(f.prompts.notices[0].caption, text::kCaptionError);
  EXPECT_FALSE(f.player().has_sound());
}

TEST(VidmoraPreview, CopyPutsThePictureOnTheClipboardOnlyWhilePreviewing) {
  PreviewFixture f;
  QClipboard* clipboard = QApplication::clipboard();
  clipboard->clear();
  // During a conversion Copy does nothing.
  ASSERT_TRUE(f.w->commands().execute(cmd::kOpen));
  ASSERT_TRUE(f.w->running());
  ASSERT_TRUE(f.w->commands().execute(cmd::kCopy));
  EXPECT_TRUE(clipboard->image().isNull());
  ASSERT_TRUE(f.wait_done());

  ASSERT_TRUE(f.start());
  f.stat().play_button()->click();  // paused on frame 0: the picture holds still
  ASSERT_TRUE(f.w->commands().execute(cmd::kCopy));
  const QImage copied = clipboard->image().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(copied.size(), QSize(64, 48));
  // What the main window shows at Normal Size, pixel for pixel.
  EXPECT_EQ(copied, f.w->client()->grab().toImage().convertToFormat(QImage::Format_RGB32));
}

// Drags the slider's thumb with the mouse to `x` along the groove and lets go.
void drag_thumb(QSlider* slider, int x) {
  QStyleOptionSlider option;
  option.initFrom(slider);
  option.orientation = slider->orientation();
  option.minimum = slider->minimum();
  option.maximum = slider->maximum();
  option.sliderPosition = slider->sliderPosition();
  option.sliderValue = slider->value();
  const QRect handle =
      slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
  QTest::mousePress(slider, Qt::LeftButton, {}, handle.center());
  QTest::mouseMove(slider, QPoint(x, handle.center().y()));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(x, handle.center().y()));
}

TEST(VidmoraPreview, SliderMovesPauseButHomeAndEndKeepPlaying) {
  PreviewFixture f;
  ASSERT_TRUE(f.start());
  PreviewWindow& stat = f.stat();
  QSlider* slider = stat.slider();
  struct Case {
    Qt::Key key;
    bool paused;
    int frame;
  };
  // The clock stands still, so a playing preview stays where the slider put it.
  for (const Case& c :
       {Case{Qt::Key_End, false, 19}, Case{Qt::Key_Home, false, 0}, Case{Qt::Key_Right, true, 1},
        Case{Qt::Key_PageUp, true, 16}, Case{Qt::Key_End, true, 19}, Case{Qt::Key_Left, true, 18}}) {
    QTest::keyClick(slider, c.key);
    EXPECT_EQ(f.player().paused(), c.paused) << c.key;
    EXPECT_EQ(f.player().current_index(), c.frame) << c.key;
    EXPECT_EQ(slider->value(), c.frame) << c.key;
    EXPECT_EQ(f.button(), c.paused ? QStringLiteral("Play") : QStringLiteral("Pause")) << c.key;
  }

  stat.play_button()->click();
  EXPECT_FALSE(f.player().paused());
  EXPECT_EQ(f.button(), QStringLiteral("Pause"));
  drag_thumb(slider, slider->width() / 2);
  EXPECT_TRUE(f.player().paused());
  EXPECT_EQ(f.button(), QStringLiteral("Play"));
  const int chosen = f.player().current_index();
  EXPECT_GT(chosen, 3);
  EXPECT_LT(chosen, 16);
  EXPECT_EQ(slider->value(), chosen);
  // The chosen frame reaches the picture.
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.player().shown_index() == chosen; }, 5000));
}

TEST(VidmoraPreview, TheButtonReadsPlayOnceTheLastFrameIsReached) {
  PreviewFixture f;
  ASSERT_TRUE(f.start());
  EXPECT_EQ(f.button(), QStringLiteral("Pause"));
  // The thread sets its clock on a fresh millisecond, then follows it to the end.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        f.clock.advance(100);
        return f.button() == QStringLiteral("Play");
      },
      10000));
  EXPECT_TRUE(f.player().paused());
  EXPECT_EQ(f.player().current_index(), 19);
  EXPECT_EQ(f.stat().slider()->value(), 19);
  EXPECT_EQ(f.label(1094), QStringLiteral("   19 /    20"));
  EXPECT_EQ(f.label(1101), QStringLiteral(" 00 : 00 : 01"));
  EXPECT_TRUE(f.w->running());  // the preview never ends by itself
}

}  // namespace
}  // namespace psx::vidmora::app
