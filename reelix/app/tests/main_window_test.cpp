// The main window offscreen: settings read at start and written at shutdown, the slider
// and panes as a movie opens and plays, the commands' actions, the hidden item, drops
// and shell-open requests forwarded from a second instance.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QSlider>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>

#include "platform/audio/capture_wave_out.h"
#include "reelix/app/main_window.h"
#include "reelix/app/shell_settings.h"
#include "reelix/engine/tests/movie_fixtures.h"

namespace psx::reelix::app {
namespace {

using reelix::testing::TempDir;

// The sectors are authored once and reused by later tests. The path is a single static string that
// each call overwrites, so a caller that needs it beyond the next call with another folder must
// copy it.
const std::string& movie_150(const TempDir& dir) {
  static const std::vector<RawSector> sectors =
      reelix::testing::author_sectors({.width = 32, .height = 32, .frames = 150});
  static std::string path;
  path = reelix::testing::write_movie(dir, "OPEN.STR", sectors);
  return path;
}

struct Window {
  TempDir dir{"reelix-window"};
  // The order matters: the window is declared last and so destroyed first, while the settings file
  // and drive selection it was given still exist.
  std::filesystem::path ini_path = dir / "reelix.ini";
  platform::IniFile ini{ini_path};
  AspiSelection aspi{nullptr};
  std::unique_ptr<MainWindow> window;

  explicit Window(const std::string& settings = "") {
    // The file has to be there before the window is made, since the window reads its keys at that
    // point.
    if (!settings.empty()) std::ofstream(ini_path) << settings;
    PlaybackOptions o;
    o.wave_opener = platform::CaptureWaveOut::opener(std::make_shared<platform::CaptureLog>());
    window = std::make_unique<MainWindow>(ini, aspi, std::move(o), read_drive_check(ini));
  }
  MainWindow& w() { return *window; }
  // Loads the file anew on each call, so it shows what has been written and not what the window
  // holds in memory.
  std::string key(const char* name) { return ini.load().value(kSection, name).value_or("<absent>"); }
  bool open(const std::string& path) {
    w().add_source(path);
    // Opening happens in the idle driver, so the wait has to keep the event loop running; it gives
    // up after three seconds.
    w().schedule_idle();
    return QTest::qWaitFor([&] { return w().engine().loaded(); }, 3000);
  }
};

// Follows the settings once round: from the file into the window, through commands that change
// them, and back into the file at close.
TEST(MainWindow, ReadsItsSettingsAtStartAndWritesThemAtShutdown) {
  Window t(
      "[Reelix]\nx_position=40\ny_position=60\nloop=1\nFineMode=1\ncontrast=5\nWindowSize=2\nDrive_Check=0\n");
  MainWindow& w = t.w();
  EXPECT_EQ(w.pos(), QPoint(40, 60));
  EXPECT_TRUE(w.engine().loop);
  EXPECT_TRUE(w.engine().pipeline().flags.fine);
  EXPECT_EQ(w.engine().pipeline().settings().contrast, 5);
  EXPECT_FALSE(w.drive_check());
  EXPECT_TRUE(w.commands().action(cmd::kDouble)->isChecked());
  EXPECT_FALSE(w.commands().action(cmd::kDriveCheck)->isChecked());

  // Commands change memory only; the file changes when the window closes.
  EXPECT_TRUE(w.run_command(cmd::kLoop));
  EXPECT_TRUE(w.run_command(cmd::kDriveCheck));
  EXPECT_TRUE(w.run_command(cmd::kAspect));
  // The loop command has already turned the option off in memory, yet the file still says 1; it
  // becomes 0 only after close().
  EXPECT_EQ(t.key("loop"), "1");
  EXPECT_EQ(t.key("AspectCorrect"), "<absent>");
  w.move(70, 80);
  w.close();
  EXPECT_EQ(t.key("loop"), "0");
  // Not touched by a command, but written again all the same with the value that was read.
  EXPECT_EQ(t.key("FineMode"), "1");
  EXPECT_EQ(t.key("AspectCorrect"), "1");
  EXPECT_EQ(t.key("WindowSize"), "2");
  EXPECT_EQ(t.key("Drive_Check"), "1");
  EXPECT_EQ(t.key("HOST"), "0");  // no raw CD layer: the construction values
  EXPECT_EQ(t.key("x_position"), "70");
  EXPECT_EQ(t.key("y_position"), "80");
}

// Pins what the window looks like with no file at all: its size, the default marks, the empty
// times and a slider that cannot be moved.
TEST(MainWindow, NoSettingsFileGivesTheDefaultFrame) {
  Window t;
  EXPECT_EQ(t.w().size(), QSize(332, 319));
  EXPECT_EQ(t.w().maximumHeight(), 2000);
  EXPECT_TRUE(t.w().drive_check());
  EXPECT_TRUE(t.w().commands().action(cmd::kNormal)->isChecked());
  EXPECT_EQ(t.w().pane(1)->text(), QStringLiteral(" 0: 0"));
  EXPECT_EQ(t.w().pane(2)->text(), QStringLiteral(" 0: 0"));
  // The same unit as in the frame layout, half the font height rounded up: a height of 15 gives 8,
  // so pane 1 is 40 wide and pane 0 at least 80.
  const int u = (QFontMetrics(t.w().statusBar()->font()).height() + 1) / 2;
  EXPECT_EQ(t.w().pane(1)->width(), 5 * u);
  EXPECT_EQ(t.w().pane(0)->minimumWidth(), 10 * u);
  QSlider* s = t.w().slider();
  EXPECT_EQ(s->objectName(), QStringLiteral("101"));
  // With no movie the slider keeps a nominal range up to 100 and is disabled; opening a movie
  // replaces the range.
  EXPECT_EQ(s->maximum(), 100);
  EXPECT_FALSE(s->isEnabled());
  EXPECT_EQ(s->parentWidget(), static_cast<QWidget*>(t.w().toolbar()));
}

// Takes one movie through open, seek, play, pause and stop, checking after each step that slider,
// panes and commands agree with the engine.
TEST(MainWindow, OpeningPlayingAndSeekingDriveTheSliderPanesAndRules) {
  Window t;
  MainWindow& w = t.w();
  w.show();
  const std::string path = movie_150(t.dir);
  ASSERT_TRUE(t.open(path));
  EXPECT_EQ(w.windowTitle(), QStringLiteral("OPEN.STR - Reelix"));
  EXPECT_EQ(w.recent_files().front(), path);
  EXPECT_EQ(w.pane(2)->text(), QStringLiteral(" 0:10"));
  // Frames count from 0, so 150 of them give 149 as the last position.
  EXPECT_EQ(w.slider()->maximum(), 149);
  EXPECT_TRUE(w.slider()->isEnabled());
  // Brings the actions' enabled states up to date with the engine before they are read.
  w.commands().update();
  EXPECT_TRUE(w.commands().action(cmd::kPlay)->isEnabled());
  EXPECT_FALSE(w.commands().action(cmd::kPause)->isEnabled());

  // setValue() emits the same valueChanged signal a drag does, so this seeks the engine to frame
  // 40.
  w.slider()->setValue(40);  // as the user drags it
  EXPECT_EQ(w.engine().frames_shown(), 40u);

  EXPECT_TRUE(w.run_command(cmd::kPlay));
  EXPECT_TRUE(w.engine().playing());
  EXPECT_FALSE(w.slider()->isEnabled());
  EXPECT_FALSE(w.commands().action(cmd::kSaveBmp)->isEnabled());
  // Playback goes on from the frame sought, 40, so passing 42 shows that frames are advancing and
  // that the slider follows them.
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return w.slider()->value() > 42; }, 3000));  // the idle timer shows frames
  EXPECT_TRUE(w.run_command(cmd::kPause));
  EXPECT_TRUE(w.commands().action(cmd::kSaveBmp)->isEnabled());
  // run_command() applies the enable rules itself and returns false for a disabled command, so a
  // shortcut cannot get round them.
  EXPECT_FALSE(w.run_command(cmd::kPlay));  // disabled while playing
  EXPECT_TRUE(w.run_command(cmd::kStop));
  EXPECT_FALSE(w.engine().playing());
  // Stop also rewinds: slider and time go back to the beginning.
  EXPECT_EQ(w.slider()->value(), 0);
  EXPECT_EQ(w.pane(1)->text(), QStringLiteral(" 0: 0"));
}

// Nothing here runs the Play command: the flag is set before the idle driver starts, and the
// driver opens the movie and then plays it.
TEST(MainWindow, ThePlayFlagStartsPlaybackFromTheIdleTimer) {
  Window t;
  MainWindow& w = t.w();
  w.add_source(movie_150(t.dir));
  w.engine().auto_play = true;
  w.schedule_idle();
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.engine().playing(); }, 3000));
}

TEST(MainWindow, TheHiddenSequenceInsertsTheExportItemBeforeSaveBmp) {
  Window t;
  MainWindow& w = t.w();
  // Counts by text, because the item is inserted once per reveal and may be in the menu more than
  // once.
  const auto hidden_items = [&] {
    int n = 0;
    for (QAction* a : w.file_menu()->actions()) n += a->text() == QString::fromUtf8(kHiddenItemText) ? 1 : 0;
    return n;
  };
  // The second V spoils the sequence and leaves the count at 0, so the next round starts afresh.
  for (const int id : {cmd::kHiddenA, cmd::kHiddenV, cmd::kHiddenV, cmd::kHiddenI}) w.run_command(id);
  EXPECT_EQ(hidden_items(), 0);
  EXPECT_EQ(w.hidden_count(), 0);
  for (const int id : {cmd::kHiddenA, cmd::kHiddenV, cmd::kHiddenI, cmd::kHiddenI}) w.run_command(id);
  EXPECT_EQ(hidden_items(), 2);
  const QList<QAction*> items = w.file_menu()->actions();
  const auto save = std::find(items.begin(), items.end(), w.commands().action(cmd::kSaveBmp));
  // Guards the step back to the item in front of Save BMP.
  ASSERT_NE(save, items.begin());
  EXPECT_EQ((*(save - 1))->text(), QString::fromUtf8(kHiddenItemText));
  EXPECT_FALSE((*(save - 1))->isEnabled());  // nothing loaded
}

// Files dropped and files picked in the dialog go to the end of the same playlist, in the order
// given.
TEST(MainWindow, DroppedFilesAndOpenDialogsAppendInOrder) {
  Window t;
  MainWindow& w = t.w();
  std::vector<std::string> paths;
  for (const char* name : {"A.STR", "B.STR", "C.STR"}) {
    paths.push_back((t.dir / name).string());
    std::ofstream(paths.back()) << "x";
  }
  QMimeData data;
  // The web address in the middle is no local file and must be skipped without disturbing the
  // order of the other two.
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(paths[1])),
                QUrl(QStringLiteral("https://example.org/x")),
                QUrl::fromLocalFile(QString::fromStdString(paths[0]))});
  w.drop_files(&data);
  // Replaces the file dialog, so the command gets its names without user input.
  w.prompts.open_names = [&](const char* title, const char*) {
    EXPECT_STREQ(title, "File Select");
    return std::vector<std::string>{paths[2], paths[1]};
  };
  w.run_command(cmd::kOpen);
  std::vector<std::string> listed;
  // B.STR was both dropped and picked and is listed twice: the playlist does not remove
  // duplicates.
  for (const MovieEntry& e : w.engine().playlist()) listed.push_back(e.path);
  // Nothing is opened yet: the idle driver comes to them later.
  EXPECT_EQ(listed, (std::vector<std::string>{paths[1], paths[0], paths[2], paths[1]}));
}

// With a file given on the command line, the first request from another instance is dropped and
// the next one is taken.
TEST(MainWindow, ShellOpenFromASecondInstanceIgnoresTheFirstRequestAfterCommandLineFiles) {
  Window t;
  MainWindow& w = t.w();
  // The built-in archive tables do not apply to shell open: a movie named "ACE.SPB" is one
  // whole-file entry there, and nothing (an archive of an unknown length) otherwise.
  const std::string ace = (t.dir / "ACE.SPB").string();
  std::filesystem::copy_file(movie_150(t.dir), ace);
  w.add_source(ace);
  EXPECT_TRUE(w.engine().playlist().empty());
  // A movie stands loaded and stopped, so the idle driver leaves the new entries alone.
  ASSERT_TRUE(t.open(movie_150(t.dir)));

  platform::ui::SingleInstance first(QStringLiteral("ReelixTest"));
  ASSERT_EQ(first.start({}), platform::ui::SingleInstance::Role::First);
  w.listen(first);
  // Makes the window ignore one forwarded request, the one `second` sends; the one from `third`
  // must get through.
  w.set_file_given_on_command_line(true);
  platform::ui::SingleInstance second(QStringLiteral("ReelixTest"));
  EXPECT_EQ(second.start({QString::fromStdString(ace)}), platform::ui::SingleInstance::Role::Forwarded);
  platform::ui::SingleInstance third(QStringLiteral("ReelixTest"));
  EXPECT_EQ(third.start({QString::fromStdString(ace)}), platform::ui::SingleInstance::Role::Forwarded);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.engine().playlist().size() > 1; }, 3000));
  // The wait above ends as soon as one entry arrives. These further 50 ms give a wrongly accepted
  // first request time to show up, so that the exact count means something.
  QTest::qWait(50);
  ASSERT_EQ(w.engine().playlist().size(), 2u);
  // The two zeros mark an entry for the whole file, not a movie inside an archive.
  EXPECT_EQ(w.engine().playlist()[1], (MovieEntry{0, 0, ace}));
}

// The command closes the loaded movie even if the user then picks no file.
TEST(MainWindow, DataCheckClosesTheMovieEvenWhenCancelled) {
  Window t;
  MainWindow& w = t.w();
  ASSERT_TRUE(t.open(movie_150(t.dir)));
  w.prompts.open_names = [](const char* title, const char*) {
    EXPECT_STREQ(title, "Data Check");
    // An empty list is what a cancelled file dialog returns.
    return std::vector<std::string>{};
  };
  w.run_command(cmd::kDataCheck);
  EXPECT_FALSE(w.engine().loaded());
}

}  // namespace
}  // namespace psx::reelix::app
