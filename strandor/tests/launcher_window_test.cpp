// The window with stand-in tools: small scripts that write down the arguments they got.
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "strandor/launcher_window.h"

namespace psx::strandor {
namespace {

namespace fs = std::filesystem;

// Each test gets a folder of its own holding three shell scripts named like the tools. The window
// is given that folder as its tool folder, so whatever it starts is a script that leaves its
// arguments in "<tool>.args". Radio buttons are found by object name: 1007 selects sevrin, 1008
// sevrinf and 1009 dormaf.
class LauncherWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and the test name keep parallel runs apart; what an earlier process with the
    // same id left behind is removed before the folder is made.
    folder = fs::temp_directory_path() / ("strandor_" + std::to_string(::getpid()) + "_" + info->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Each argument followed by a NUL, so any text shows exactly; a ".go" file is waited for
    // when the test asks for it.
    for (const char* tool : {"sevrin", "sevrinf", "dormaf"}) {
      const fs::path script = folder / tool;
      // The temporary stream closes at the end of this statement, so the script is complete and no
      // longer open for writing before anything tries to run it.
      std::ofstream(script)
          << "#!/bin/sh\n"
             "if [ -e \"$0.wait\" ]; then while [ ! -e \"$0.go\" ]; do sleep 0.02; done; fi\n"
             "printf '%s\\0' \"$@\" > \"$0.args\"\n";
      fs::permissions(script, fs::perms::owner_all);
    }
    window = std::make_unique<LauncherWindow>(QString::fromStdString(folder.string() + "/"));
    window->show();
  }
  void TearDown() override {
    // The window goes before the folder, so it never outlives the scripts it starts.
    window.reset();
    fs::remove_all(folder);
  }

  QRadioButton* radio(int id) const { return window->form()->findChild<QRadioButton*>(QString::number(id)); }

  // The spy is connected before the click, so a signal sent early is still recorded. A failed
  // ASSERT here only leaves this helper; the calling test goes on.
  void run(int radio_id, const std::string& source, const std::string& output) {
    radio(radio_id)->click();
    window->source_field()->setText(QString::fromStdString(source));
    window->output_field()->setText(QString::fromStdString(output));
    QSignalSpy ended(window.get(), &LauncherWindow::tool_ended);
    QTest::mouseClick(window->execute_button(), Qt::LeftButton);
    ASSERT_TRUE(ended.wait(20000));
  }

  // Splits at NUL: "a\0b\0" gives {"a", "b"}, and an empty argument stays as an empty string. A
  // tool that never ran has no file, which gives an empty list.
  std::vector<std::string> arguments_of(const char* tool) const {
    std::ifstream in(folder / (std::string(tool) + ".args"), std::ios::binary);
    std::vector<std::string> args;
    for (std::string a; std::getline(in, a, '\0');) args.push_back(a);
    return args;
  }

  fs::path folder;
  std::unique_ptr<LauncherWindow> window;
};

TEST_F(LauncherWindowTest, StartsWithTheOutputFieldOnTheToolFolderAndSevrinChecked) {
  EXPECT_EQ(window->windowTitle(), "Strandor Launcher");
  EXPECT_EQ(window->output_field()->text().toStdString(), folder.string() + "/");
  EXPECT_TRUE(window->source_field()->text().isEmpty());
  EXPECT_TRUE(radio(1007)->isChecked());
  EXPECT_EQ(window->mode(), Mode::Sevrin);
  EXPECT_EQ(window->execute_button()->text(), "Execute");
  EXPECT_TRUE(window->execute_button()->isDefault());
  // Switching the tool leaves the texts as they are.
  window->source_field()->setText("x.str");
  radio(1009)->click();
  EXPECT_EQ(window->mode(), Mode::Dormaf);
  EXPECT_EQ(window->source_field()->text(), "x.str");
  EXPECT_EQ(window->output_field()->text().toStdString(), folder.string() + "/");
}

TEST_F(LauncherWindowTest, EachToolGetsItsTwoArgumentsExactly) {
  run(1007, "D:\\MOVIE\\A.STR", "C:\\OUT\\A.STR");
  EXPECT_EQ(arguments_of("sevrin"), (std::vector<std::string>{"D:\\MOVIE\\A.STR", "C:\\OUT\\A.STR"}));
  // Quotes, the double space, $HOME and * would all change if the text went through a shell or
  // were split at spaces, so an exact match shows that it does neither.
  const std::string odd = "/tmp/my \"odd\" file's  name $HOME *.str";
  run(1008, odd, "out put.txt");
  EXPECT_EQ(arguments_of("sevrinf"), (std::vector<std::string>{odd, "out put.txt"}));
  // The drive is typed as "Q:" but reaches dormaf as the bare letter "Q".
  run(1009, "Q:", "C:\\OUT\\LIST.TXT");
  EXPECT_EQ(arguments_of("dormaf"), (std::vector<std::string>{"Q", "C:\\OUT\\LIST.TXT"}));
}

TEST_F(LauncherWindowTest, AMissingNameShowsTheErrorBoxAndStartsNothing) {
  // A path that ends in a separator has a folder but no file name, which counts as a missing name.
  window->source_field()->setText("D:\\MOVIE\\");
  window->output_field()->setText("C:\\OUT\\A.STR");
  std::string caption, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // Armed before execute(), because the modal box keeps control inside that call until it is
  // closed. The callback runs from the box's own event loop, notes what it shows and accepts it;
  // if no box is up, the strings stay empty and the checks below fail.
  QTimer::singleShot(20, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      caption = box->windowTitle().toStdString();
      text = box->text().toStdString();
      icon = box->icon();
      box->accept();
    }
  });
  window->execute();
  EXPECT_EQ(caption, "ERROR");
  EXPECT_EQ(text, "ソースファイル名を指定して下さい．");
  EXPECT_EQ(icon, QMessageBox::Critical);
  // Gives a script started by mistake time to write its arguments file before the check that none
  // exists.
  QTest::qWait(100);
  EXPECT_FALSE(fs::exists(folder / "sevrin.args"));
  EXPECT_TRUE(window->execute_button()->isEnabled());
}

TEST_F(LauncherWindowTest, TheWindowAnswersWhileAToolRunsWithExecuteDisabled) {
  // With this file present the script loops until "sevrin.go" appears, so the test decides how
  // long the tool runs.
  std::ofstream(folder / "sevrin.wait") << "";
  window->source_field()->setText("a.str");
  window->output_field()->setText("b.str");
  QSignalSpy ended(window.get(), &LauncherWindow::tool_ended);
  window->execute();
  EXPECT_TRUE(window->tool_running());
  EXPECT_FALSE(window->execute_button()->isEnabled());
  QTest::qWait(100);
  window->execute();  // Enter on the default button does nothing meanwhile
  window->source_field()->setText("typed meanwhile");
  EXPECT_FALSE(window->grab().isNull());
  EXPECT_EQ(ended.count(), 0);
  std::ofstream(folder / "sevrin.go") << "";
  ASSERT_TRUE(ended.wait(20000));
  EXPECT_TRUE(window->execute_button()->isEnabled());
  // The text typed during the run is absent, and so is any second run: the arguments are those of
  // the moment execute() was called.
  EXPECT_EQ(arguments_of("sevrin"), (std::vector<std::string>{"a.str", "b.str"}));
}

TEST_F(LauncherWindowTest, AToolThatCannotStartShowsNothing) {
  // Without its script the tool cannot be started, yet tool_ended must still arrive, since run()
  // waits for it.
  fs::remove(folder / "sevrinf");
  bool box_shown = false;
  QTimer::singleShot(200, [&] { box_shown = QApplication::activeModalWidget() != nullptr; });
  run(1008, "a.str", "b.str");
  // Waits beyond the 200 ms of the timer, so the look for a box has taken place even when run()
  // returns at once.
  QTest::qWait(300);
  EXPECT_FALSE(box_shown);
  EXPECT_TRUE(window->execute_button()->isEnabled());
}

// The directory keeps its closing separator, and both slash styles split. Saving offers no movie
// filter.
TEST(BrowseSetup, StartsInTheTextsFolderWithItsNameAndTheFilters) {
  const BrowseSetup open = browse_setup("/data/movies/A.STR", false);
  EXPECT_EQ(open.directory, "/data/movies/");
  EXPECT_EQ(open.file, "A.STR");
  EXPECT_FALSE(open.save);
  EXPECT_EQ(open.filters,
            (QStringList{"All File(*.*) (*)", "Stream File(*.STR) (*.STR)", "Movie File(*.MOV) (*.MOV)"}));
  const BrowseSetup save = browse_setup("C:\\OUT\\B.STR", true);
  EXPECT_EQ(save.directory, "C:\\OUT\\");
  EXPECT_EQ(save.file, "B.STR");
  EXPECT_EQ(save.filters, (QStringList{"All File(*.*) (*)", "Stream File(*.STR) (*.STR)"}));
}

}  // namespace
}  // namespace psx::strandor
