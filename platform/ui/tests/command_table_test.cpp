/*
 * Drives a CommandSet over a few plain state variables and watches the Qt actions and menus it
 * makes. The rules in the fixture's rows read those variables and the commands change them, so a
 * test can alter the state directly and then check what makes the actions follow: a menu about to
 * show, the idle timer, update() or running a command. The shortcut test uses real key events and
 * therefore needs a shown, active window.
 */
#include "platform/ui/command_table.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <memory>

namespace psx::platform::ui {
namespace {

// A small window over a document state, with the kinds of rows the programs have: always
// enabled, enabled by a rule, checked by a rule, an accelerator without a menu item.
struct Fixture {
  bool loaded = false;
  bool playing = false;
  int loop = 0;
  int opened = 0, saved = 0, secret = 0;
  QMainWindow window;
  std::unique_ptr<CommandSet> set;
  QString prompt = QStringLiteral("(none)");

  Fixture() {
    // A row gives the id, menu text, accelerator, prompt, enable rule, check rule and the function
    // to run; an empty enable rule means always enabled. The lambdas capture this, so they are
    // tied to the fixture's address.
    set = std::make_unique<CommandSet>(
        std::vector<Command>{
            {32783, "&Open...\tCtrl+O", "", "ファイルを選択する", {}, {}, [this] { ++opened; }},
            {32801,
             "&Save BMP...\tCtrl+S",
             "Ctrl+S",
             "画面をBMPファイルに保存\n画面の保存",
             [this] { return loaded && !playing; },
             {},
             [this] { ++saved; }},
            {57665, "E&xit", "", "アプリケーションを終了する", {}, {}, {}},
            {32787, "&Loop", "", "ループ再生", {}, [this] { return loop == 1; }, [this] { loop ^= 1; }},
            {32806, "", "Alt+A", "", {}, {}, [this] { ++secret; }},
        },
        &window);
    // File becomes menu(0) and Setup menu(1). Command 32806 is listed in neither, so only its
    // accelerator reaches it.
    set->build_menu_bar(window.menuBar(),
                        {{"&File", {32783, kSeparator, 32801, 57665}}, {"&Setup", {32787}}});
    set->set_prompt_sink([this](const QString& text) { prompt = text; });
  }

  QMenu* menu(int index) { return window.menuBar()->actions().at(index)->menu(); }
};

TEST(CommandSet, BuildsMenusInTableOrderWithSeparatorsAndIdsAsObjectNames) {
  Fixture f;
  ASSERT_EQ(f.window.menuBar()->actions().size(), 2);
  EXPECT_EQ(f.window.menuBar()->actions()[0]->text(), QStringLiteral("&File"));
  const QList<QAction*> items = f.menu(0)->actions();
  ASSERT_EQ(items.size(), 4);
  EXPECT_EQ(items[0]->objectName(), QStringLiteral("32783"));
  EXPECT_EQ(items[0]->text(), QStringLiteral("&Open...\tCtrl+O"));
  EXPECT_TRUE(items[1]->isSeparator());
  // The very same action object sits in the menu and is found by its id among the window's
  // descendants.
  EXPECT_EQ(items[2], f.window.findChild<QAction*>(QStringLiteral("32801")));
  EXPECT_EQ(items[3]->text(), QStringLiteral("E&xit"));
  // An action is checkable when its row has a check rule: 32787 has one, 32783 has none.
  EXPECT_TRUE(f.set->action(32787)->isCheckable());
  EXPECT_FALSE(f.set->action(32783)->isCheckable());
}

TEST(CommandSet, RulesAreEvaluatedBeforeAMenuShowsAndOnTheIdleTimer) {
  Fixture f;
  QAction* save = f.set->action(32801);
  QAction* loop = f.set->action(32787);
  // A new QAction is enabled, so finding this one disabled shows that setting up the set and its
  // menus has already applied the rules once.
  EXPECT_FALSE(save->isEnabled());
  EXPECT_FALSE(loop->isChecked());

  f.loaded = true;
  f.loop = 1;
  EXPECT_FALSE(save->isEnabled());  // nothing asked yet
  // The loop command sits in the other menu, yet its mark changes too: one menu about to show
  // refreshes the whole set.
  emit f.menu(0)->aboutToShow();
  EXPECT_TRUE(save->isEnabled());
  EXPECT_TRUE(loop->isChecked());

  f.set->set_idle_interval(5);
  f.playing = true;
  f.loop = 0;
  // qWaitFor() runs the event loop, without which the idle timer could not fire. The 2000 ms are
  // only the upper limit.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !save->isEnabled() && !loop->isChecked(); }, 2000));
}

TEST(CommandSet, HighlightShowsThePromptUpToItsNewlineAndClosingTheMenuClearsIt) {
  Fixture f;
  f.set->action(32801)->hover();
  EXPECT_EQ(f.prompt, QStringLiteral("画面をBMPファイルに保存"));
  f.set->action(32783)->hover();
  EXPECT_EQ(f.prompt, QStringLiteral("ファイルを選択する"));
  // The prompt was non-empty just before, so an empty text here means the sink was really called
  // with one.
  emit f.menu(0)->aboutToHide();
  EXPECT_TRUE(f.prompt.isEmpty());
}

TEST(CommandSet, ADisabledCommandDoesNotRunAndACheckMarkFollowsItsRuleNotTheClick) {
  Fixture f;
  EXPECT_FALSE(f.set->execute(32801));
  EXPECT_EQ(f.saved, 0);
  f.loaded = true;
  // No update() comes between setting loaded and this call, so execute() must ask the rule itself
  // instead of trusting the action's last enabled state.
  EXPECT_TRUE(f.set->execute(32801));
  EXPECT_EQ(f.saved, 1);

  QAction* loop = f.set->action(32787);
  loop->trigger();  // Qt toggles the mark; the rule then agrees because run toggled loop
  EXPECT_EQ(f.loop, 1);
  EXPECT_TRUE(loop->isChecked());
  f.loop = 0;  // the state changes behind the menu's back; the next update wins
  f.set->update();
  EXPECT_FALSE(loop->isChecked());
}

TEST(CommandSet, ShortcutsFireOnceAlsoWithCopiesOfTheItemAndForAcceleratorOnlyCommands) {
  Fixture f;
  f.loaded = true;
  // A disabled action ignores its shortcut, so the save command has to be enabled before the key
  // presses.
  f.set->update();
  // The item inserted twice more, as a hidden command sequence does.
  QMenu* file = f.menu(0);
  file->insertAction(f.set->action(32801), f.set->make_action(32801, file));
  file->insertAction(f.set->action(32801), f.set->make_action(32801, file));
  // Only the two copies are children of the menu; the original has the same object name but
  // another parent, so it is not counted.
  EXPECT_EQ(file->findChildren<QAction*>(QStringLiteral("32801")).size(), 2);

  f.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
  // Were the copies to carry the shortcut as well, Qt would find Ctrl+S ambiguous and trigger none
  // of them, leaving saved at 0.
  QTest::keyClick(&f.window, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(f.saved, 1);
  QTest::keyClick(&f.window, Qt::Key_A, Qt::AltModifier);
  EXPECT_EQ(f.secret, 1);
}

}  // namespace
}  // namespace psx::platform::ui
