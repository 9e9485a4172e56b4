// The command rules in each playback state, the hidden key sequence and the frame's measures.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "reelix/app/commands.h"
#include "reelix/app/frame_layout.h"

namespace psx::reelix::app {
namespace {

// Checks command_enabled() for each listed command against four states built from three flags.
// Each row holds the expected answers in the order empty, stopped, playing, paused.
TEST(CommandRules, EnableRulesInEachPlaybackState) {
  const auto at = [](bool loaded, bool playing, bool paused) {
    CommandState s;
    s.loaded = loaded;
    s.playing = playing;
    s.paused = paused;
    return s;
  };
  const CommandState empty = at(false, false, false);
  const CommandState stopped = at(true, false, false);
  const CommandState playing = at(true, true, false);
  // A paused movie still counts as playing, so both flags are set. Save BMP tells the two apart:
  // it is disabled while frames run and enabled once paused, whereas Pause and Stop stay enabled
  // in both.
  const CommandState paused = at(true, true, true);
  const struct {
    int id;
    bool empty, stopped, playing, paused;
  } rows[] = {
      {cmd::kAviExport, false, true, false, false},
      {cmd::kSaveBmp, false, true, false, true},
      {cmd::kInformation, false, true, true, true},
      {cmd::kPrevious, false, true, true, true},
      {cmd::kNext, false, true, true, true},
      {cmd::kPlay, false, true, false, false},
      {cmd::kPause, false, false, true, true},
      {cmd::kStop, false, false, true, true},
      {cmd::kOpen, true, true, true, true},
      {cmd::kDataCheck, true, true, true, true},
      {cmd::kFrameRate, true, true, true, true},
      {cmd::kFullScreen, true, true, true, true},
      {cmd::kRecentFirst, false, false, false, false},  // the placeholder of an empty list
  };
  // The id is streamed into each check because the loop shares four lines among the rows; without
  // it a failure would not tell which command broke.
  for (const auto& r : rows) {
    EXPECT_EQ(command_enabled(r.id, empty), r.empty) << r.id;
    EXPECT_EQ(command_enabled(r.id, stopped), r.stopped) << r.id;
    EXPECT_EQ(command_enabled(r.id, playing), r.playing) << r.id;
    EXPECT_EQ(command_enabled(r.id, paused), r.paused) << r.id;
  }
}

// Pairs each checkable command with a state in which only its own option is on, then expects the
// mark there and no mark in the state with everything off.
TEST(CommandRules, CheckMarksFollowTheirOption) {
  // Everything off, then one option on per command.
  const auto with = [](const std::function<void(CommandState&)>& set) {
    CommandState s;
    // These two are cleared by hand so that `off` really has no mark: 0 is none of the sizes 1, 2,
    // 3 and -1 that the four size commands stand for.
    s.drive_check = false;
    s.display.window_size = 0;
    set(s);
    return s;
  };
  const std::map<int, CommandState> on = {
      {cmd::kDriveCheck, with([](CommandState& s) { s.drive_check = true; })},
      {cmd::kLoop, with([](CommandState& s) { s.loop = true; })},
      {cmd::kFineMode, with([](CommandState& s) { s.fine_mode = true; })},
      {cmd::kNormal, with([](CommandState& s) { s.display.window_size = 1; })},
      {cmd::kDouble, with([](CommandState& s) { s.display.window_size = 2; })},
      {cmd::kTriple, with([](CommandState& s) { s.display.window_size = 3; })},
      {cmd::kMaximum, with([](CommandState& s) { s.display.window_size = -1; })},
      {cmd::kStayOnTop, with([](CommandState& s) { s.display.stay_on_top = true; })},
      {cmd::kAspect, with([](CommandState& s) { s.display.aspect_correct = true; })},
      {cmd::kFullScreen, with([](CommandState& s) { s.display.full_screen = true; })},
      {cmd::kDirectDraw, with([](CommandState& s) { s.display.direct_draw = true; })},
  };
  const CommandState off = with([](CommandState&) {});
  for (const auto& [id, state] : on) {
    EXPECT_TRUE(has_check_rule(id)) << id;
    EXPECT_TRUE(command_checked(id, state)) << id;
    EXPECT_FALSE(command_checked(id, off)) << id;
  }
  // The size commands exclude each other: window_size 2 marks Double and must leave Normal, Triple
  // and Maximum unmarked.
  const CommandState doubled = on.at(cmd::kDouble);
  for (const int size : {cmd::kNormal, cmd::kTriple, cmd::kMaximum})
    EXPECT_FALSE(command_checked(size, doubled));
  // Commands that act once have no check rule at all, which is different from having one that
  // answers false.
  for (const int id : {cmd::kOpen, cmd::kPlay, cmd::kPictureQuality, cmd::kSaveBmp})
    EXPECT_FALSE(has_check_rule(id));
}

// Builds the table with a stub state and a stub runner, so texts, keys and menu order can be
// checked without a window.
TEST(CommandTable, TextsKeysPromptsAndMenus) {
  int ran = 0;
  const auto table = command_table([] { return CommandState{}; }, [&](int id) { ran = id; });
  std::map<int, const platform::ui::Command*> by_id;
  // The map points into `table`, which therefore has to stay alive and unchanged while the map is
  // used.
  for (const auto& c : table) by_id[c.id] = &c;
  EXPECT_EQ(by_id.at(cmd::kSaveBmp)->shortcut, "Ctrl+S");
  // Ctrl+O belongs to a command of its own, so that the key is bound once and not a second time by
  // the menu item.
  EXPECT_EQ(by_id.at(cmd::kPlatformOpen)->shortcut, "Ctrl+O");
  EXPECT_EQ(by_id.at(cmd::kOpen)->shortcut, "");  // the menu item only shows the key
  EXPECT_EQ(by_id.at(cmd::kHiddenI)->shortcut, "Alt+I");
  EXPECT_EQ(platform::ui::status_text(by_id.at(cmd::kDataCheck)->prompt).toStdString(),
            "ファイル中のムービーを検出");
  EXPECT_EQ(by_id.at(cmd::kAspect)->text, "&Aspect 4：3");
  // Running an entry must hand its own id to the shared runner; `ran` starts at 0 so a runner that
  // was not called shows up.
  by_id.at(cmd::kLoop)->run();
  EXPECT_EQ(ran, cmd::kLoop);
  // The state getter returns a default CommandState, with nothing loaded, so Play is disabled.
  EXPECT_FALSE(by_id.at(cmd::kPlay)->enabled());

  const auto menus = menu_specs();
  ASSERT_EQ(menus.size(), 3u);
  EXPECT_EQ(menus[0].title, "&File");
  // Separators after Data Check, after the recent files, after 画質調整 and after Maximum.
  const std::vector<int> file = {cmd::kOpen, cmd::kDataCheck, 0,         cmd::kRecentFirst,
                                 0,          cmd::kSaveBmp,   cmd::kExit};
  EXPECT_EQ(menus[0].items, file);
  EXPECT_EQ(menus[1].items[4], 0);
  EXPECT_EQ(menus[1].items[3], cmd::kPictureQuality);
  EXPECT_EQ(menus[1].items[9], 0);
  EXPECT_EQ(menus[1].items[8], cmd::kMaximum);
  EXPECT_EQ(menus[2].items, (std::vector<int>{cmd::kHelp, cmd::kInformation, cmd::kAbout}));
  EXPECT_EQ(toolbar_items()[9], 0);
}

// Feeds key sequences to a fresh HiddenSequence and compares how often press() returned true and
// the count left at the end.
TEST(HiddenSequence, CountsAsTheKeysArrive) {
  const struct {
    std::vector<HiddenSequence::Key> keys;
    int reveals;
    int count;
  } cases[] = {
      {{HiddenSequence::Key::A, HiddenSequence::Key::V, HiddenSequence::Key::V, HiddenSequence::Key::I},
       0,
       0},
      {{HiddenSequence::Key::A, HiddenSequence::Key::V, HiddenSequence::Key::I, HiddenSequence::Key::I},
       2,
       2},
      {{HiddenSequence::Key::V, HiddenSequence::Key::A, HiddenSequence::Key::V, HiddenSequence::Key::I},
       1,
       2},
      {{HiddenSequence::Key::V, HiddenSequence::Key::V}, 0, -2},
      {{HiddenSequence::Key::A, HiddenSequence::Key::I}, 0, 0},
  };
  for (const auto& c : cases) {
    // A new object per case, since the count carries over from one key to the next.
    HiddenSequence h;
    int reveals = 0;
    for (const auto k : c.keys) reveals += h.press(k) ? 1 : 0;
    EXPECT_EQ(reveals, c.reveals);
    EXPECT_EQ(h.count(), c.count);
  }
}

TEST(FrameLayout, PaneWidthsFromTheFontHeight) {
  // The expected unit u is half the font height, rounded up: 15 gives (15 + 1) / 2 = 8, hence 80
  // for pane 0's minimum and 40 for the other two. A negative height counts by its size, so -13
  // gives 7. With height 0 the character width takes over: 9 gives 5.
  const struct { int height, char_width, u; } cases[] = {{16, 7, 8}, {15, 7, 8}, {-13, 6, 7}, {0, 9, 5}};
  for (const auto& c : cases) {
    const PaneWidths w = pane_widths(c.height, c.char_width);
    EXPECT_EQ(w.minimum0, 10 * c.u) << c.height;
    EXPECT_EQ(w.pane1, 5 * c.u) << c.height;
    EXPECT_EQ(w.pane2, 5 * c.u) << c.height;
  }
  // The slider runs from x = 198 to the given right end: 332 - 198 = 134 wide. With the end at
  // 150, left of its start, the width is held at 0 instead of -48.
  EXPECT_EQ(slider_rect(198, 2, 332, 18), QRect(198, 2, 134, 18));
  EXPECT_EQ(slider_rect(198, 2, 150, 18).width(), 0);
}

}  // namespace
}  // namespace psx::reelix::app
