// The main window's flows with a person's answers scripted: the first run, the convert
// flow to "Convert done." with the same file as the headless run, the window's size for
// the run, the size question cancelled, drops while idle and while running, and the
// gamma setting stored.
#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/ui/command_table.h"
#include "platform/ui/dialog_builder.h"
#include "vidmora/app/commands.h"
#include "vidmora/app/gamma_dialog.h"
#include "vidmora/app/main_window.h"
#include "vidmora/app/status_window.h"
#include "vidmora/app/tests/window_fixture.h"
#include "vidmora/core/messages.h"
#include "vidmora/core/tests/movie_fixture.h"

namespace psx::vidmora::app {
namespace {

namespace fs = std::filesystem;
using testing::Fixture;
using testing::TempDir;

// A file that cannot be opened gives an empty vector, not an error, so a comparison needs a
// separate check that there was something to compare.
std::vector<char> file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Loading from an empty store is what creates the values. The test then reads them straight from
// the store, so a default that existed only in the returned settings would fail here.
TEST(VidmoraWindow, FirstRunCreatesEveryValueAndOpensAtTheDefaultPlace) {
  Fixture f;
  const Settings s = load_settings(f.store);
  const std::string key = settings_key_path();
  for (const char* name : {"ConvDisplay", "ConvSize", "ConvSpeed", "FrameRate", "Ask", "FF7", "Mode", "PCM",
                           "Gammaval", "X0", "X1", "X2", "X3", "X4", "X5"})
    EXPECT_TRUE(f.store.read_dword(key, name).ok()) << name;
  // The store holds unsigned 32-bit values, so -1000 comes back as 4294966296 and the expected
  // value is cast the same way.
  EXPECT_EQ(f.store.read_dword(key, "X4").value, static_cast<std::uint32_t>(-1000));
  for (const char* name : {"LoadDir", "SaveDir"}) EXPECT_TRUE(f.store.read_string(key, name).ok()) << name;
  EXPECT_EQ(f.store.read_binary(key, "AVIOption").value.size(), 44u);

  auto w = f.window(s);
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Vidmora for Windows"));
  EXPECT_EQ(w->pos(), QPoint(0, 0));
  EXPECT_EQ(w->size(), QSize(320, 256));
  EXPECT_TRUE(w->accelerators_loaded());
  EXPECT_EQ(w->commands().action(cmd::kOpen)->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
  EXPECT_FALSE(w->commands().action(cmd::kStop)->isEnabled());
  EXPECT_TRUE(w->commands().action(cmd::kModeNormal)->isChecked());
  EXPECT_TRUE(w->acceptDrops());
}

// Converts one movie twice, through the window's commands and through the core classes directly,
// and compares the two files byte for byte. The state checks between start and end rely on the
// conversion still running when the Open command returns.
TEST(VidmoraWindow, ConvertsToTheSameFileAsTheHeadlessRun) {
  Fixture f;
  auto w = f.window(load_settings(f.store));
  ASSERT_TRUE(w->commands().execute(cmd::kOpen));
  // The proposed path is the movie's own folder and name with the extension replaced. The scripted
  // answer then picks out.avi, which is the file compared below.
  EXPECT_EQ(f.prompts.save_requests, std::vector<std::string>{f.dir.file("MOVIE.avi")});
  ASSERT_TRUE(w->running());
  EXPECT_EQ(f.prompts.asked, std::vector<std::string>{text::kCaptionVideoInformation});
  // While running: Stop on, Open and the options off, no drops; the status window is up.
  EXPECT_TRUE(w->commands().action(cmd::kStop)->isEnabled());
  EXPECT_FALSE(w->commands().action(cmd::kOpen)->isEnabled());
  EXPECT_FALSE(w->commands().action(cmd::kGamma)->isEnabled());
  EXPECT_TRUE(w->commands().action(cmd::kSlow)->isEnabled());
  ASSERT_NE(w->status_window(), nullptr);
  EXPECT_EQ(w->client()->size(), QSize(64, 48));  // Normal Size: the movie's own
  ASSERT_TRUE(f.wait_done());
  EXPECT_FALSE(w->running());
  EXPECT_FALSE(w->source_open());
  EXPECT_EQ(w->status_window(), nullptr);
  EXPECT_TRUE(w->commands().action(cmd::kOpen)->isEnabled());
  // The folder of the opened movie is stored, without the file name.
  EXPECT_EQ(f.store.read_string(settings_key_path(), "LoadDir").value, f.dir.path().string());

  // The same movie through the core as the command line drives it.
  MovieInput input;
  ASSERT_GT(input.open_source(f.movie, ConvertMode::Normal), 0);
  MovieAnalysis analysis;
  RecordingFrontEnd front;
  // The cache folder is the one the window was given, so tables left there by the first run are
  // within reach of this one.
  ASSERT_EQ(run_analysis(input, {f.dir.path() / "cache", {}}, front, analysis).result, AnalysisResult::Done);
  OutputPicture picture(input.width(), input.height());
  Conversion run(input, analysis, picture, front);
  ConversionSettings cs;
  cs.display = false;
  ASSERT_EQ(run.start(f.dir.file("headless.avi"), cs), 0);
  // The end is signalled through an atomic that is polled here. The output is read only after
  // finish() has returned.
  ASSERT_TRUE(QTest::qWaitFor([&] { return front.done.load() == 1; }, 20000));
  run.finish();
  const auto mine = file_bytes(f.dir.file("out.avi"));
  // Two missing files would both read as empty and compare equal, so the size is checked first.
  EXPECT_GT(mine.size(), 1000u);
  EXPECT_TRUE(mine == file_bytes(f.dir.file("headless.avi")));
}

// Sets a size choice as well, to show that the small fixed client area wins over it when nothing
// is displayed.
TEST(VidmoraWindow, NoDisplayShrinksTheClientAreaAndPaintsNothing) {
  Fixture f;
  Settings s = load_settings(f.store);
  // The value 1 turns the display off; it is what the No Display command stores.
  s.conv_display = 1;
  s.conv_size = 2;
  auto w = f.window(s);
  ASSERT_TRUE(w->commands().execute(cmd::kOpen));
  ASSERT_TRUE(w->running());
  EXPECT_EQ(w->client()->size(), QSize(240, 18));
  const QImage shown = w->client()->grab().toImage();
  // The point lies inside the 18-pixel-high strip, and the palette's base colour there means no
  // frame was drawn over it.
  EXPECT_EQ(shown.pixel(10, 10), QApplication::palette().base().color().rgb());
  ASSERT_TRUE(f.wait_done());
}

TEST(VidmoraWindow, AskThenCancelConvertsNothingAndClosesTheSource) {
  Fixture f;
  Settings s = load_settings(f.store);
  s.ask = 1;
  // Puts an earlier output in place, so its absence at the end proves that the flow removed it and
  // did not merely fail to create one.
  std::ofstream(f.dir.file("out.avi")) << "old";
  auto w = f.window(s);
  // An empty answer is how the script cancels the size question.
  f.prompts.size.reset();
  w->commands().execute(cmd::kOpen);
  EXPECT_EQ(f.prompts.size_questions, 1);
  EXPECT_FALSE(w->running());
  EXPECT_FALSE(w->source_open());
  EXPECT_EQ(w->conversion(), nullptr);
  EXPECT_FALSE(fs::exists(f.dir.file("out.avi")));  // replaced before the analysis, never written
  EXPECT_TRUE(w->commands().action(cmd::kOpen)->isEnabled());
  EXPECT_TRUE(w->acceptDrops());
}

// Goes by the number of save requests: the first drop makes one, and a drop during the run must
// leave it at one, since a second request would mean that a new flow had begun.
TEST(VidmoraWindow, DropWhileIdleConvertsAndWhileRunningDoesNothing) {
  Fixture f;
  auto w = f.window(load_settings(f.store));
  w->drop_files({f.movie});
  EXPECT_TRUE(f.prompts.open_folders.empty());  // the dropped path needs no open dialog
  ASSERT_EQ(f.prompts.save_requests.size(), 1u);
  ASSERT_TRUE(w->running());
  EXPECT_FALSE(w->acceptDrops());
  w->drop_files({f.movie});
  EXPECT_EQ(f.prompts.save_requests.size(), 1u);
  EXPECT_TRUE(w->running());
  ASSERT_TRUE(f.wait_done());
  EXPECT_TRUE(w->acceptDrops());
}

// Stops straight after the start, without waiting for any frame. The window must be idle as soon
// as the Stop command returns, and the done notice must not appear even after the event loop has
// run for a while.
TEST(VidmoraWindow, StopLeavesThePartialFileAndReturnsToIdle) {
  Fixture f;
  auto w = f.window(load_settings(f.store));
  ASSERT_TRUE(w->commands().execute(cmd::kOpen));
  ASSERT_TRUE(w->commands().execute(cmd::kStop));
  EXPECT_FALSE(w->running());
  EXPECT_FALSE(w->source_open());
  EXPECT_EQ(w->status_window(), nullptr);
  EXPECT_TRUE(fs::exists(f.dir.file("out.avi")));
  QTest::qWait(50);  // a posted end that raced the stop shows nothing
  EXPECT_FALSE(f.prompts.done());
}

TEST(VidmoraWindow, ClosingWhileTheFlowAsksIsRefused) {
  Fixture f;
  auto w = f.window(load_settings(f.store));
  // The close is tried from inside the save prompt, while the Open command is still on the call
  // stack and will go on using the window. QWidget::close() returns false when the close is
  // refused.
  f.prompts.on_save = [&] { EXPECT_FALSE(w->close()); };
  ASSERT_TRUE(w->commands().execute(cmd::kOpen));
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(w->running());
  ASSERT_TRUE(f.wait_done());
}

// Both passes move the scroll bar to 150 first. Cancel must therefore discard a real change and
// keep 80, and the default button must replace 150 with 100 before OK stores it.
TEST(VidmoraWindow, GammaCancelledKeepsTheValueAndDefaultThenOkStoresHundred) {
  Fixture f;
  Settings s = load_settings(f.store);
  s.gamma = 80;
  auto w = f.window(s);
  const auto answer = [](bool use_default, int button) {
    // The dialog blocks inside execute(), so its answer has to be queued beforehand; the zero
    // timer fires in the dialog's own event loop. The captures are by value because the arguments
    // are gone by then.
    QTimer::singleShot(0, [=] {
      auto* d = qobject_cast<GammaDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      d->scroll_bar()->setValue(150);
      if (use_default) d->findChild<QPushButton*>(platform::ui::object_name(1056))->click();
      d->findChild<QPushButton*>(platform::ui::object_name(button))->click();
    });
  };
  answer(false, platform::ui::kIdCancel);
  w->commands().execute(cmd::kGamma);
  EXPECT_EQ(w->settings().gamma, 80u);
  answer(true, platform::ui::kIdOk);
  w->commands().execute(cmd::kGamma);
  EXPECT_EQ(f.store.read_dword(settings_key_path(), "Gammaval").value, 100u);
}

TEST(VidmoraWindow, ChoicesAreStoredAtOnceAndAMissingHelpPageIsSaid) {
  Fixture f;
  auto w = f.window(load_settings(f.store));
  w->commands().execute(cmd::kRate15);
  w->commands().execute(cmd::kNoDisplay);
  // The stored number identifies the choice and is not the rate itself: 15 frames per second is
  // kept as 4.
  EXPECT_EQ(f.store.read_dword(settings_key_path(), "FrameRate").value, 4u);
  EXPECT_EQ(f.store.read_dword(settings_key_path(), "ConvDisplay").value, 1u);
  EXPECT_FALSE(w->commands().action(cmd::kHalfSize)->isEnabled());
  w->commands().execute(cmd::kHelp);
  // Exactly one notice also shows that the two choices before it were stored without a message.
  ASSERT_EQ(f.prompts.notices.size(), 1u);
  EXPECT_NE(f.prompts.notices[0].text.find("no-help.html"), std::string::npos);
}

}  // namespace
}  // namespace psx::vidmora::app
