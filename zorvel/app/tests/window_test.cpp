// The Zorvel window on the offscreen platform: commands, the close-at-end rule, the drop
// queue, what the picture area shows, full-screen runs and the settings written at exit.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QSlider>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/audio/capture_wave_out.h"
#include "platform/timing/clock.h"
#include "zorvel/app/main_window.h"
#include "zorvel/core/tests/fixtures.h"

namespace psx::zorvel::app {
namespace {

using testing::TempDir;

// Replaces the real dialogs, which would wait for a user. Answers are set beforehand in `file` and
// `folder`, where an unset one means that nothing was chosen, and what the window passes in is
// kept for checking.
class StubDialogs final : public Dialogs {
 public:
  std::optional<std::string> open_file(QWidget*) override { return file; }
  std::optional<std::string> choose_folder(QWidget*, const std::string& current) override {
    folder_shown = current;
    return folder;
  }
  void info(QWidget*, const InfoTexts& texts) override { last_info = texts; }
  void about(QWidget*, bool fast) override { about_fast = fast; }

  std::optional<std::string> file;
  std::optional<std::string> folder;
  std::string folder_shown;
  std::optional<InfoTexts> last_info;
  std::optional<bool> about_fast;
};

// A complete window with its own temporary folder, a hand-driven clock and captured sound.
// Playback gets on only while pump_until runs, because nothing else moves the clock.
struct WindowRig {
  explicit WindowRig(ZorvelSettings settings = {}) {
    // Overrides the caller's value, so temporary files stay inside the rig's folder whatever
    // settings are passed.
    settings.tmp_path = dir.path().string();
    WindowSetup setup;
    setup.opener = platform::CaptureWaveOut::opener(std::make_shared<platform::CaptureLog>(), &clock);
    setup.location = {dir.path() / "zorvel.ini", dir.path().string()};
    setup.settings = settings;
    setup.dialogs = &dialogs;
    // A fixed size keeps the choice of full-screen mode independent of the platform's own screen.
    setup.screen_size = [] { return QSize(1024, 768); };
    window = std::make_unique<MainWindow>(std::move(setup));
    window->show();
  }
  std::string movie(const std::string& name, int frames = 6, int width = 64) {
    return testing::write_movie(dir, name, testing::author_sectors({.width = width, .frames = frames}));
  }
  // Runs the window's events and the sound's clock until `done` holds.
  template <class Done>
  bool pump_until(Done done, int limit = 400000) {
    // The condition is tested after the events and before the clock moves, so one that already
    // holds costs no playing time. The short sleep gives the playback thread real time to work.
    // Running out of rounds returns false, which callers have to check where it matters.
    for (int i = 0; i < limit; ++i) {
      QCoreApplication::processEvents();
      if (done()) return true;
      clock.advance(2);
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    return false;
  }
  bool playing() { return window->player().engine().running(); }
  // Until the run has ended and the window has handled its end.
  bool play_out() {
    // The engine stops before the window has handled the posted end of the run. The second wait is
    // a plain counter that lets 21 more rounds of events through.
    return pump_until([&] { return !playing(); }) && pump_until([n = 0]() mutable { return ++n > 20; });
  }
  QString tooltip(int id) {
    return window->toolbar()->widgetForAction(window->commands().action(id))->toolTip();
  }

  // The window refers to the clock and the dialogs by plain pointer. Being declared last, it is
  // destroyed first, while both still exist; keep that order.
  TempDir dir;
  platform::ManualClock clock;
  StubDialogs dialogs;
  std::unique_ptr<MainWindow> window;
};

// The picture that frame `n` alone decodes to, as the window shows it.
QImage decoded_frame(const MainWindow& w, Player& player, std::uint32_t n) {
  // Decodes the frame by itself, independent of the playback under test, to get a reference image.
  const std::vector<std::uint8_t> bytes =
      testing::frame_alone(player.source().path(), player.source().index(), player.decoder(),
                           player.geometry(), n);
  const PictureGeometry& g = player.geometry();
  const std::size_t stride = static_cast<std::size_t>(g.buffer_width()) * 3;
  const int rows = w.picture_size().height();
  // The buffer can be larger than the picture. Its rows are stored bottom-up, so surplus lines at
  // the bottom come first in memory and are skipped: with rows of 192 bytes, 8 such lines would
  // move the start by 1536 bytes. Surplus columns drop out because the image takes the picture's
  // width but the buffer's stride. The final conversion matters since QImages of different formats
  // never compare equal.
  const std::size_t below = static_cast<std::size_t>(g.buffer_height() - rows) * stride;
  return platform::ui::to_image({bytes.data() + below, static_cast<std::ptrdiff_t>(stride),
                                 platform::ui::PixelLayout::Bgr24BottomUp, w.picture_size().width(), rows})
      .convertToFormat(QImage::Format_RGB32);
}

TEST(ZorvelWindow, StartsAsAFixedWindowWithTheMenusAndAnEmptyPicture) {
  WindowRig rig;
  MainWindow& w = *rig.window;
  EXPECT_EQ(w.windowTitle(), "Zorvel");
  EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
  // Equal minimum and maximum sizes are what makes the window impossible to resize.
  EXPECT_EQ(w.minimumSize(), w.maximumSize());
  EXPECT_EQ(w.picture_size(), QSize(256, 240));
  EXPECT_EQ(w.centralWidget()->size(), QSize(256, 240 + kToolbarRow));
  // The bar fills the row beside the toolbar: it starts at 48 and has 256 - 48 = 208 pixels left,
  // directly under the 240 picture lines.
  EXPECT_EQ(w.seek_bar()->geometry(), QRect(48, 240, 208, 24));
  EXPECT_EQ(w.toolbar()->objectName(), "2024");
  EXPECT_EQ(w.seek_bar()->objectName(), "2025");
  EXPECT_FALSE(w.seek_bar()->isEnabled());
  EXPECT_FALSE(w.commands().action(kInfo)->isEnabled());
  EXPECT_TRUE(w.commands().action(kCopy)->isEnabled());
  for (const int id : {kPrescan, kSmooth, kVzoom, kTmpErase})
    EXPECT_TRUE(w.commands().action(id)->isChecked()) << id;
  EXPECT_FALSE(w.commands().action(kFullScreen)->isChecked());
}

TEST(ZorvelWindow, OpeningPlaysAtOnceAndSizesTheWindowToThePicture) {
  WindowRig rig;
  rig.dialogs.file = rig.movie("first.str", 6, 96);
  const QPoint before = rig.window->pos();
  rig.window->commands().execute(kOpen);
  // No events are pumped before these checks: title, size, seek range and the start of playback
  // are all settled when the command returns.
  EXPECT_EQ(rig.window->windowTitle(), "Zorvel - first.str");
  EXPECT_EQ(rig.window->picture_size(), QSize(96, 48));
  EXPECT_EQ(rig.window->centralWidget()->size(), QSize(96, 48 + kToolbarRow));
  EXPECT_EQ(rig.window->seek_bar()->geometry(), QRect(48, 48, 48, 24));
  // Six frames are numbered 0 to 5.
  EXPECT_EQ(rig.window->seek_bar()->maximum(), 5);
  EXPECT_EQ(rig.window->pos(), before);
  EXPECT_TRUE(rig.playing());
  EXPECT_TRUE(rig.window->commands().action(kInfo)->isEnabled());
  ASSERT_TRUE(rig.play_out());

  rig.window->commands().execute(kInfo);
  ASSERT_TRUE(rig.dialogs.last_info);
  EXPECT_EQ(rig.dialogs.last_info->caption, "first.strの情報");
  EXPECT_EQ(rig.dialogs.last_info->video.substr(0, 5), "96x48");

  // A file that is not a stream keeps its name in the title; its box comes later.
  rig.dialogs.file = rig.dir.file("missing.str");
  rig.window->commands().execute(kOpen);
  EXPECT_EQ(rig.window->windowTitle(), "Zorvel - missing.str");
  // The first stream is gone as well: a failed opening does not fall back to the one before.
  EXPECT_FALSE(rig.window->player().is_open());
}

TEST(ZorvelWindow, TheToolbarTooltipsFollowThePlayingState) {
  WindowRig rig;
  // Thirty frames keep the run going long enough to be paused in the middle.
  rig.window->drop_files({rig.movie("a.str", 30)});
  // The playing state reaches the window as a posted message, so the tooltip changes only once
  // events are handled.
  ASSERT_TRUE(rig.pump_until([&] { return rig.tooltip(kPlay) == "一時停止"; }));
  EXPECT_EQ(rig.tooltip(kStop), "停止");
  EXPECT_FALSE(rig.window->commands().action(kCopy)->isEnabled());
  rig.window->commands().execute(kPlay);  // pause
  EXPECT_FALSE(rig.playing());
  EXPECT_EQ(rig.tooltip(kPlay), "再生");
  // Lets messages posted before the pause arrive; none of them may turn the tooltip back.
  rig.pump_until([n = 0]() mutable { return ++n > 20; });
  EXPECT_EQ(rig.tooltip(kPlay), "再生");
  EXPECT_TRUE(rig.window->commands().action(kCopy)->isEnabled());
  EXPECT_EQ(rig.tooltip(kStop), "停止");
}

TEST(ZorvelWindow, EveryCommandClearsTheCloseAtEndFlag) {
  for (const int id : {kOpen, kTmpFolder, kExit, kCopy, kPrescan, kSmooth, kVzoom, kFullScreen, kTmpErase,
                       kInfo, kAbout, kPlay, kStop}) {
    // A fresh rig for each command, since kExit closes the window and others change its state.
    // With no answers set in the dialogs, kOpen and kTmpFolder are cancelled, and even that has to
    // clear the flag.
    WindowRig rig;
    // One stream opened and played out, then a command-line stream too short to open: the
    // flag stands and every command is available.
    rig.window->drop_files({rig.movie("a.str")});
    ASSERT_TRUE(rig.play_out());
    // A single sector is not enough to open, so no run starts whose end could close the window and
    // the flag remains set.
    const std::string too_short =
        testing::write_movie(rig.dir, "short.str", {testing::movie_sector(0, 1, 64, 48)});
    rig.window->open_from_command_line(too_short);
    ASSERT_TRUE(rig.window->close_at_end());
    rig.window->commands().update();
    // Asserted because a command that did not run would make the check of the flag meaningless.
    ASSERT_TRUE(rig.window->commands().execute(id)) << id;
    EXPECT_FALSE(rig.window->close_at_end()) << id;
  }
}

TEST(ZorvelWindow, AStreamFromTheCommandLineClosesTheWindowAtItsEnd) {
  WindowRig rig;
  rig.window->open_from_command_line(rig.movie("cmd.str"));
  EXPECT_TRUE(rig.window->close_at_end());
  EXPECT_TRUE(rig.pump_until([&] { return !rig.window->isVisible(); }));
}

TEST(ZorvelWindow, ACommandDuringTheCommandLineStreamKeepsTheWindowOpen) {
  WindowRig rig;
  rig.window->open_from_command_line(rig.movie("cmd.str"));
  rig.window->commands().execute(kSmooth);
  // Waits past the handling of the end, by which time the window would have closed had the flag
  // survived the command.
  ASSERT_TRUE(rig.play_out());
  EXPECT_TRUE(rig.window->isVisible());
}

TEST(ZorvelWindow, DroppedFilesPlayOneAfterAnotherWithoutInterruptingTheRun) {
  WindowRig rig;
  const std::string a = rig.movie("a.str"), b = rig.movie("b.str"), c = rig.movie("c.str");
  // Started from the command line: files waiting keep the window open until the last.
  rig.window->open_from_command_line(a);
  rig.window->drop_files({b});
  EXPECT_EQ(rig.window->player().source().path(), a);  // the run goes on
  rig.window->drop_files({c});
  // Only b and c wait; a was opened directly and never entered the queue.
  EXPECT_EQ(rig.window->drops().size(), 2u);
  std::vector<std::string> played{a};
  ASSERT_TRUE(rig.pump_until([&] {
    const std::string& now = rig.window->player().source().path();
    // A path is noted when it differs from the last one, so the three names must be distinct. The
    // check for an open stream skips the moments between two files.
    if (rig.window->player().is_open() && now != played.back()) played.push_back(now);
    return !rig.window->isVisible();
  }));
  EXPECT_EQ(played, (std::vector<std::string>{a, b, c}));
}

TEST(ZorvelWindow, StopEmptiesTheQueueAndThePictureAreaShowsTheDecodedFrame) {
  WindowRig rig;
  rig.window->drop_files({rig.movie("a.str", 30), rig.movie("b.str")});
  ASSERT_TRUE(rig.pump_until([&] { return rig.playing(); }));
  // Stopping happens within the call: the queue is empty and the position is back at frame 0
  // before any event is handled.
  rig.window->commands().execute(kStop);
  EXPECT_TRUE(rig.window->drops().empty());
  EXPECT_EQ(rig.window->player().source().index().current_frame, 0u);
  // Gives a message to open the next file, if one was posted, the chance to act before b is ruled
  // out.
  rig.pump_until([n = 0]() mutable { return ++n > 20; });
  EXPECT_FALSE(rig.playing());  // b does not follow
  EXPECT_EQ(rig.window->seek_bar()->value(), 0);
  const QImage shown = rig.window->picture()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(shown, decoded_frame(*rig.window, rig.window->player(), 0));

  // The seek bar while stopped shows the frame it points at.
  rig.window->seek_bar()->setSliderPosition(3);
  // Triggering the slider's move action acts like a user dragging it, without mouse events.
  rig.window->seek_bar()->triggerAction(QAbstractSlider::SliderMove);
  QApplication::processEvents();
  EXPECT_EQ(rig.window->picture()->grab().toImage().convertToFormat(QImage::Format_RGB32),
            decoded_frame(*rig.window, rig.window->player(), 3));
}

TEST(ZorvelWindow, FullScreenRunsDrawIntoTheSurfaceAndReturnToTheWindow) {
  ZorvelSettings settings;
  settings.full_screen = true;
  WindowRig rig(settings);
  rig.window->drop_files({rig.movie("a.str")});
  // The switch to full screen happens inside drop_files, before playback is waited for. A 64x48
  // picture gets the smallest mode, 320x240.
  ASSERT_TRUE(rig.window->full_screen());
  EXPECT_EQ(rig.window->surface()->mode(), (DisplayMode{320, 240, 32}));
  EXPECT_TRUE(rig.window->full_screen_view()->isFullScreen());
  EXPECT_EQ(rig.window->full_screen_view()->cursor().shape(), Qt::BlankCursor);
  ASSERT_TRUE(rig.play_out());
  EXPECT_FALSE(rig.window->full_screen());
  EXPECT_EQ(rig.window->full_screen_view(), nullptr);
  // Back in the window with the last frame shown.
  EXPECT_EQ(rig.window->picture()->grab().toImage().convertToFormat(QImage::Format_RGB32),
            decoded_frame(*rig.window, rig.window->player(), 5));
}

TEST(ZorvelWindow, EscapeDuringFullScreenStopsAndEmptiesTheQueue) {
  ZorvelSettings settings;
  settings.full_screen = true;
  WindowRig rig(settings);
  rig.window->drop_files({rig.movie("a.str", 30), rig.movie("b.str")});
  // With more than two frames shown, the key surely arrives in the middle of a run.
  ASSERT_TRUE(rig.pump_until([&] { return rig.window->player().engine().stats().frames_shown > 2; }));
  // The key goes to the full-screen view, as that is the widget in front of the user, not to the
  // main window.
  QTest::keyClick(rig.window->full_screen_view(), Qt::Key_Escape);
  EXPECT_FALSE(rig.playing());
  EXPECT_FALSE(rig.window->full_screen());
  EXPECT_TRUE(rig.window->drops().empty());
  rig.pump_until([n = 0]() mutable { return ++n > 20; });
  EXPECT_FALSE(rig.playing());
}

TEST(ZorvelWindow, SettingsAreWrittenAtExitOnlyWhenChanged) {
  const auto ini = [](const WindowRig& rig) { return rig.dir.path() / "zorvel.ini"; };
  {
    WindowRig rig;
    // About is a command that alters no setting, so running commands alone does not cause a write.
    rig.window->commands().execute(kAbout);
    rig.window->close();
    EXPECT_FALSE(std::filesystem::exists(ini(rig)));
  }
  {
    WindowRig rig;
    rig.dialogs.folder = "/srv/tmp";
    rig.window->commands().execute(kTmpFolder);
    // The folder dialog is offered the current setting, which the rig had pointed at its own
    // folder.
    EXPECT_EQ(rig.dialogs.folder_shown, rig.dir.path().string());
    rig.window->commands().execute(kFullScreen);
    EXPECT_TRUE(rig.window->commands().action(kFullScreen)->isChecked());
    rig.window->commands().execute(kExit);
    // Read while the rig still exists, so the file was written by the exit command and not by the
    // window's destruction.
    const ZorvelSettings back = load_settings({ini(rig), ""});
    EXPECT_TRUE(back.full_screen);
    EXPECT_EQ(back.tmp_path, "/srv/tmp");
  }
}

TEST(ZorvelWindow, CopyPutsTheWholeBitmapOnTheClipboard) {
  WindowRig rig;
  rig.window->drop_files({rig.movie("a.str", 6, 72)});  // 72 wide: a bitmap of 80
  // Copy is disabled during a run, so the stream has to finish first.
  ASSERT_TRUE(rig.play_out());
  rig.window->commands().execute(kCopy);
  const QImage copied = QGuiApplication::clipboard()->image();
  // The copy has the bitmap's full width, including the 8 columns beyond the 72 of the picture.
  EXPECT_EQ(copied.size(), QSize(80, 48));
}

}  // namespace
}  // namespace psx::zorvel::app
