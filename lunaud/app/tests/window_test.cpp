// The window driven as a user would, on the offscreen platform: the capture sink stands in
// for the wave device, on a manual clock that either never moves (the player stays
// playing with a full queue) or moves 10 ms at each of the player's waits (runs end fast).
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "lunaud/app/main_window.h"
#include "lunaud/core/texts.h"
#include "platform/audio/capture_wave_out.h"
#include "platform/timing/clock.h"
#include "platform/ui/command_table.h"
#include "platform/ui/picture_view.h"
#include "tests/xa_fixture.h"
#include "testsupport/temp_dir.h"

namespace psx::lunaud::app {
namespace {

using namespace lunaud::testing;
using testsupport::TempDir;
using namespace std::chrono_literals;

enum class Clock { Still, Running };

class LunaudWindowTest : public ::testing::Test {
 protected:
  // Builds and shows a window wired to the fixture's capture log and clock. The window keeps
  // references to the fixture, so it must be destroyed first; the tests hold it in a local
  // variable for that.
  std::unique_ptr<LunaudWindow> make_window(Clock pace, std::filesystem::path settings = {}) {
    WindowEnvironment env;
    env.open_wave = platform::CaptureWaveOut::opener(log, &clock);
    if (pace == Clock::Running) {
      // Each wait of the player moves the time on by 10 ms without sleeping, so a run takes far
      // less real time than its length.
      env.sleep_step = [this] {
        clock.advance(10);
        std::this_thread::yield();
      };
    } else {
      // The manual clock stays put, but the player's thread still sleeps for 1 ms of real time and
      // does not spin.
      env.sleep_step = [] { std::this_thread::sleep_for(1ms); };
    }
    env.settings_file = std::move(settings);
    auto window = std::make_unique<LunaudWindow>(std::move(env));
    window->show();
    return window;
  }

  // Writes the fixture into the test's own folder and returns its path. A second call with the
  // same name replaces the first file, so two files in one test need two names.
  std::string write(const XaFixture& fx, const std::string& name = "a.xa") {
    fx.write(dir / name);
    return (dir / name).string();
  }

  static std::vector<std::string> item_texts(const QMenu* menu) {
    std::vector<std::string> texts;
    for (const QAction* a : menu->actions()) texts.push_back(a->text().toStdString());
    return texts;
  }
  static std::vector<bool> item_checks(const QMenu* menu) {
    std::vector<bool> checks;
    for (const QAction* a : menu->actions()) checks.push_back(a->isChecked());
    return checks;
  }

  // A file that does not exist reads as an empty string.
  static std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  TempDir dir;
  platform::ManualClock clock;
  std::shared_ptr<platform::CaptureLog> log = std::make_shared<platform::CaptureLog>();
};

// Answers the next message box, keeping its caption and text.
struct BoxCatcher {
  // Must be called before the code that opens the box: that call blocks in the box's own event
  // loop, where this timer fires and answers it. The catcher has to outlive the polling.
  void arm() {
    QTimer::singleShot(10, [this] { poll(); });
  }
  void poll() {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      caption = box->windowTitle().toStdString();
      text = box->text().toStdString();
      box->accept();
    } else {
      // The box is not up yet, so another look follows in 10 ms; the polling stops only once a box
      // has been answered.
      QTimer::singleShot(10, [this] { poll(); });
    }
  }
  std::string caption, text;
};

// One sector pattern and what the window should make of it. The interleave is the distance between
// two sectors of the same channel: in the second case channel 0 comes back after 16 sectors, movie
// sectors included.
struct PopupCase {
  const char* name;
  std::vector<int> period;
  std::vector<std::string> items;
  std::uint32_t interleave;
};

TEST_F(LunaudWindowTest, ChannelPopupListsTheFilesChannelsWithTheFirstChecked) {
  const std::vector<PopupCase> cases = {
      {"eight channels", {0, 1, 2, 3, 4, 5, 6, 7}, {"0", "1", "2", "3", "4", "5", "6", "7"}, 8},
      {"two channels, movie between",
       {0, kMovie, kMovie, kMovie, kMovie, kMovie, kMovie, kMovie, 1, kMovie, kMovie, kMovie, kMovie, kMovie,
        kMovie, kMovie},
       {"0", "1"},
       16},
  };
  for (const PopupCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto window = make_window(Clock::Still);
    QAction* grayed = window->channel_entry();
    ASSERT_NE(grayed, nullptr);
    EXPECT_EQ(grayed->text(), "Channel");
    EXPECT_EQ(grayed->objectName(), "40005");
    EXPECT_FALSE(grayed->isEnabled());
    EXPECT_EQ(grayed->menu(), nullptr);

    // Four rounds of the pattern: 32 sectors in the first case, 64 in the second.
    window->open_path(write(XaFixture(repeat(c.period, 4))));
    EXPECT_EQ(window->windowTitle(), "Lunaud - a.xa");
    EXPECT_EQ(window->player().interleave(), c.interleave);
    QMenu* popup = window->channel_entry()->menu();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->title(), "Channel");
    EXPECT_EQ(item_texts(popup), c.items);
    std::vector<bool> first_only(c.items.size(), false);
    first_only[0] = true;
    EXPECT_EQ(item_checks(popup), first_only);
    // The names follow the position in the list, not the channel number: the first item is "3024",
    // the eighth "3031".
    for (std::size_t i = 0; i < c.items.size(); ++i)
      EXPECT_EQ(popup->actions()[static_cast<qsizetype>(i)]->objectName(), QString::number(3024 + i));

    // The last item: it alone is checked and its channel plays.
    popup->actions().back()->trigger();
    EXPECT_EQ(window->player().selected_channel(), std::stoi(c.items.back()));
    std::vector<bool> last_only(c.items.size(), false);
    last_only.back() = true;
    EXPECT_EQ(item_checks(popup), last_only);
  }
}

TEST_F(LunaudWindowTest, AFileThatIsNotXaPutsTheGrayedChannelItemBack) {
  auto window = make_window(Clock::Still);
  // A good file comes first, so that there is a popup for the failed opening to take away.
  window->open_path(write(XaFixture({0, 1, 0, 1})));
  ASSERT_NE(window->channel_popup(), nullptr);

  const std::filesystem::path text_file = dir / "notes.txt";
  std::ofstream(text_file) << std::string(100, 'x');
  BoxCatcher box;
  // Armed first, because open_path returns only after the error box has been answered.
  box.arm();
  window->open_path(text_file.string());
  EXPECT_EQ(box.caption, "Lunaud");
  EXPECT_EQ(box.text, text_file.string() + "はXAファイルではありません");
  EXPECT_EQ(window->windowTitle(), "Lunaud - notes.txt");
  EXPECT_EQ(window->channel_popup(), nullptr);
  EXPECT_EQ(window->channel_entry()->objectName(), "40005");
  EXPECT_FALSE(window->channel_entry()->isEnabled());
  EXPECT_FALSE(window->player().playing());
}

TEST_F(LunaudWindowTest, SamplingItemsCarryOneCheckAndAChangeIsSavedAtClose) {
  const std::filesystem::path ini = dir / "lunaud.ini";
  // Sampling=2 selects the 18.9kHz item. Display=3 is there to show that saving a new rate keeps
  // the stored view.
  std::ofstream(ini) << "[Lunaud]\nSampling=2\nDisplay=3\n";
  const auto checks = [](LunaudWindow& w) {
    return std::vector<bool>{w.commands().action(40006)->isChecked(), w.commands().action(40007)->isChecked(),
                             w.commands().action(40008)->isChecked()};
  };
  auto window = make_window(Clock::Still, ini);
  EXPECT_EQ(checks(*window), (std::vector<bool>{false, false, true}));
  window->commands().action(40007)->trigger();
  EXPECT_EQ(checks(*window), (std::vector<bool>{false, true, false}));
  window->close();
  // Only the Sampling value differs from the file written above.
  EXPECT_EQ(file_text(ini), "[Lunaud]\nSampling=1\nDisplay=3\n");

  // Takes effect at the next opening of the device.
  window = make_window(Clock::Still, ini);
  window->open_path(write(XaFixture({0, 0})));
  EXPECT_EQ(window->player().device_rate(), 37800u);
  window->commands().action(40008)->trigger();
  // The open device keeps its rate, although the setting has already changed.
  EXPECT_EQ(window->player().device_rate(), 37800u);
  window->commands().action(1725)->trigger();  // pause: the device closes
  // Playing on opens the device anew, now at the chosen 18900 Hz.
  window->commands().action(1725)->trigger();
  EXPECT_EQ(window->player().device_rate(), 18900u);
}

TEST_F(LunaudWindowTest, SettingsAreWrittenOnlyWhenChanged) {
  const std::filesystem::path ini = dir / "sub" / "lunaud.ini";
  {
    auto window = make_window(Clock::Still, ini);
    window->open_path(write(XaFixture({0, 1, 0, 1})));
    // Opening and stopping a file do not count as changes to the settings, so neither the file nor
    // its folder appears.
    window->commands().action(1726)->trigger();
    window->close();
  }
  EXPECT_FALSE(std::filesystem::exists(ini));
  {
    auto window = make_window(Clock::Still, ini);  // its folder is made when needed
    // Choosing Auto counts as a change even though 0 is the default already. There is no close()
    // here: the destructor at the end of the block does the saving.
    window->commands().action(40006)->trigger();
  }
  EXPECT_EQ(file_text(ini), "[Lunaud]\nSampling=0\nDisplay=0\n");
}

TEST_F(LunaudWindowTest, ClickingThePictureCyclesTheViewOnlyWhilePlaying) {
  const std::filesystem::path ini = dir / "lunaud.ini";
  auto window = make_window(Clock::Still, ini);
  QWidget* picture = window->picture_view();
  // Nothing is playing yet, so the click leaves the view at Levels.
  QTest::mouseClick(picture, Qt::LeftButton);
  EXPECT_EQ(window->player().view(), View::Levels);

  window->open_path(write(XaFixture(repeat({0, kMovie}, 40))));
  ASSERT_TRUE(window->player().playing());
  QTest::mouseClick(picture, Qt::LeftButton);
  EXPECT_EQ(window->player().view(), View::Waveform);
  QTest::mouseClick(picture, Qt::RightButton);
  EXPECT_EQ(window->player().view(), View::Waveform);
  // Four clicks go once round the cycle, through Levels and back to Waveform.
  for (const View next : {View::Spectrum, View::TimeOnly, View::Levels, View::Waveform}) {
    QTest::mouseClick(picture, Qt::LeftButton);
    EXPECT_EQ(window->player().view(), next);
  }
  // After Stop a click no longer changes the view, so Waveform is the one saved, as Display=1.
  window->commands().action(1726)->trigger();
  QTest::mouseClick(picture, Qt::LeftButton);
  EXPECT_EQ(window->player().view(), View::Waveform);
  window->close();
  EXPECT_EQ(file_text(ini), "[Lunaud]\nSampling=0\nDisplay=1\n");
}

// The time drawn alone on a black picture, as the window's font draws it.
DisplayPicture picture_with_time(const char* text) {
  DisplayPicture expected;
  TimeTextPainter().draw(expected, DisplayPicture::kTimeX, DisplayPicture::kTimeY, text);
  return expected;
}

DisplayPicture core_picture(LunaudWindow& window) {
  DisplayPicture copy;
  // The copy is made inside the callback, so the comparisons can run later without holding the
  // display.
  window.player().display().with_picture([&](const DisplayPicture& p) { copy = p; });
  return copy;
}

TEST_F(LunaudWindowTest, TheWindowShowsTheCorePictureWithTheTimeInWhite) {
  auto window = make_window(Clock::Still);
  window->open_path(write(XaFixture(repeat({0, kMovie}, 40))));
  QTest::mouseClick(window->picture_view(), Qt::LeftButton);  // waveform
  // Gives the player's thread time to draw, so that the checks below show Stop putting the time
  // alone back on a black picture.
  QTest::qWait(50);
  window->commands().action(1726)->trigger();
  // Delivers the repaints posted so far before the window is grabbed.
  QApplication::processEvents();

  const DisplayPicture picture = core_picture(*window);
  EXPECT_EQ(std::memcmp(picture.data(), picture_with_time("00:00").data(), picture.size()), 0);
  // The comparison above would also pass if the painter drew nothing at all. This count makes sure
  // that there is text, that it is pure white without gray edges, and that nothing lies left of
  // the time's position.
  int white = 0;
  for (int row = 0; row < DisplayPicture::kHeight; ++row)
    for (int x = 0; x < DisplayPicture::kWidth; ++x) {
      const Bgr p = picture.at(x, row);
      ASSERT_TRUE((p == kBlack || p == Bgr{255, 255, 255}))
          << x << "," << row << " " << int(p.r) << " " << int(p.g) << " " << int(p.b);
      if (p != kBlack) {
        ++white;
        EXPECT_GE(x, DisplayPicture::kTimeX);
      }
    }
  EXPECT_GT(white, 50);

  // The picture view's corner in window coordinates, so that the grab covers exactly the picture
  // and leaves out the menu bar and the buttons.
  const QPoint at = window->picture_view()->mapTo(window.get(), QPoint(0, 0));
  const QImage shown = window->grab(QRect(at, QSize(DisplayPicture::kWidth, DisplayPicture::kHeight)))
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
  // Both images are brought to one format, as the comparison should depend on the pixels and not
  // on how they are stored.
  const QImage expected =
      platform::ui::to_image({picture.data(), static_cast<std::ptrdiff_t>(DisplayPicture::kStride),
                              platform::ui::PixelLayout::Bgr24BottomUp, DisplayPicture::kWidth,
                              DisplayPicture::kHeight})
          .convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(shown, expected);
}

TEST_F(LunaudWindowTest, DraggingTheSeekBarShowsTheTimeAtOnce) {
  // Eight channels at 37800 Hz stereo: 150 sectors are one second.
  auto window = make_window(Clock::Still);
  window->open_path(write(XaFixture(repeat({0, 1, 2, 3, 4, 5, 6, 7}, 40))));
  // Stopped first, so that only the slider moves the sector counter.
  window->commands().action(1726)->trigger();
  QSlider* bar = window->seek_bar();
  // 8 channels x 40 rounds = 320 sectors.
  EXPECT_EQ(bar->maximum(), 320);
  // With the slider held down, the move below is only a drag: the player shows the new position
  // but gets no release yet.
  bar->setSliderDown(true);
  bar->setSliderPosition(312);
  EXPECT_EQ(window->player().sector_counter(), 312u);
  const DisplayPicture shown = core_picture(*window);
  // 312 / 150 = 2.08 seconds, shown as 00:02.
  EXPECT_EQ(std::memcmp(shown.data(), picture_with_time("00:02").data(), shown.size()), 0);
  bar->setSliderDown(false);  // let go: playing goes on from there
  window->commands().action(1725)->trigger();
  // The worker thread has to start and queue sectors first, so the test waits for it. Eight
  // sectors are left after 312.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->player().sectors_played() > 0; }));
  EXPECT_GE(window->player().sector_counter(), 312u);
}

TEST_F(LunaudWindowTest, ACommandLineRunClosesTheWindowAtItsEndUnlessACommandCame) {
  const std::string file = write(XaFixture(repeat({0, kMovie}, 10)));
  {
    auto window = make_window(Clock::Running);
    window->open_from_command_line(file);
    // A closed window is no longer visible; the 20 seconds are only a limit for a run that never
    // ends.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 20000));
  }
  {
    auto window = make_window(Clock::Running);
    window->open_from_command_line(file);
    // Any command from the table clears the close-at-end flag; this one does not disturb the
    // playing itself.
    window->commands().action(40006)->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->player().thread_active(); }, 20000));
    // A close request would be posted, so the event loop runs a little longer before the window is
    // checked.
    QTest::qWait(50);
    EXPECT_TRUE(window->isVisible());
  }
  {
    // A file dropped meanwhile plays to its end in a window that stays.
    auto window = make_window(Clock::Still);
    window->open_from_command_line(file);
    // A second name is needed because the first file is still playing. Its channel 3 shows below
    // that this file has replaced it.
    window->open_path(write(XaFixture(repeat({3, kMovie}, 10)), "b.xa"));
    QTest::qWait(50);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->player().selected_channel(), 3);
  }
}

}  // namespace
}  // namespace psx::lunaud::app
