/*
 * Defines the program's commands as data: texts, keys and prompts in one table, the rules for when
 * each is enabled or checked, and the layout of menus and toolbar. The rules are plain functions
 * of a state snapshot. command_table() ties them to a function that supplies the state and to one
 * that runs a command by number. Menus and toolbar hold only command numbers and separators, so a
 * number used there needs a row in the table.
 */
#include "reelix/app/commands.h"

#include <utility>

namespace psx::reelix::app {
namespace {

using platform::ui::Command;
using platform::ui::kSeparator;

// The key shown in `text` after the tab and the key in `shortcut` are separate. kOpen shows Ctrl+O
// but has an empty shortcut; the key belongs to kPlatformOpen, which is in neither the menus nor
// the toolbar.
struct Row {
  int id;
  const char* text;
  const char* shortcut;
  const char* prompt;  // "\n" ends what the status pane shows
};

// In menu order, then the commands that only keys and the toolbar reach.
constexpr Row kRows[] = {
    {cmd::kOpen, "&Open...\tCtrl+O", "", "ファイルを選択する"},
    {cmd::kPlatformOpen, "&Open...", "Ctrl+O", ""},
    {cmd::kDataCheck, "&Data Check...", "", "ファイル中のムービーを検出\nデータ検出"},
    {cmd::kRecentFirst, "最新のﾌｧｲﾙ", "", ""},
    {cmd::kAviExport, kHiddenItemText, "", "aviファイル変換"},
    {cmd::kSaveBmp, "&Save BMP...\tCtrl+S", "Ctrl+S", "画面をBMPファイルに保存\n画面の保存"},
    {cmd::kExit, "E&xit", "", "アプリケーションを終了する"},
    {cmd::kDriveSelect, "Drive Select...", "", "ドライブ選択"},
    {cmd::kFrameRate, "Frame Rate...", "", "フレームレートを設定"},
    {cmd::kDriveCheck, "Drive Check", "", "起動時のドライブチェック"},
    {cmd::kPictureQuality, "画質調整...", "", "画質設定\n画質設定"},
    {cmd::kNormal, "&Normal", "", "元のｻｲｽﾞで表示"},
    {cmd::kDouble, "&Double", "", "２倍表示"},
    {cmd::kTriple, "&Triple", "", "３倍表示"},
    {cmd::kMaximum, "&Maximum", "", "最大化表示"},
    {cmd::kStayOnTop, "Stay on top", "", "常に手前に表示\n最前面"},
    {cmd::kLoop, "&Loop", "", "ループ再生"},
    {cmd::kFineMode, "&Fine Mode", "", "色信号を補間して表示\n補間表示"},
    {cmd::kAspect, "&Aspect 4：3", "", "縦横比を４：３に調整"},
    {cmd::kFullScreen, "&Full Screen", "", "フルスクリーン表示"},
    {cmd::kDirectDraw, "Direct Draw", "", "Direct Drawを使用する"},
    {cmd::kHelp, "&Help...", "", "ヘルプを表示"},
    {cmd::kInformation, "&Information...", "", "ファイル情報の表示"},
    {cmd::kAbout, "&About...", "", "プログラムの情報を表示"},
    {cmd::kPrevious, "Previous", "", ""},
    {cmd::kPlay, "Play", "", ""},
    {cmd::kPause, "Pause", "", ""},
    {cmd::kStop, "Stop", "", ""},
    {cmd::kNext, "Next", "", ""},
    {cmd::kHiddenA, "", "Alt+A", ""},
    {cmd::kHiddenV, "", "Alt+V", ""},
    {cmd::kHiddenI, "", "Alt+I", ""},
};

}  // namespace

// Commands not listed are enabled in every state. A paused movie still counts as playing: with
// loaded, playing and paused all set, saving a picture, pause and stop are on, while play and the
// AVI export are off.
bool command_enabled(int id, const CommandState& s) {
  switch (id) {
    case cmd::kRecentFirst: return false;  // the placeholder of an empty list
    case cmd::kAviExport: return s.loaded && !s.playing;
    case cmd::kSaveBmp: return s.loaded && (!s.playing || s.paused);
    case cmd::kInformation:
    case cmd::kPrevious:
    case cmd::kNext: return s.loaded;
    case cmd::kPlay: return s.loaded && !s.playing;
    case cmd::kPause:
    case cmd::kStop: return s.loaded && s.playing;
    default: return true;
  }
}

// Must name the same commands as the cases of command_checked(). One missing here gets no check
// function at all, and one listed only here would report unchecked in every state.
bool has_check_rule(int id) {
  switch (id) {
    case cmd::kDriveCheck:
    case cmd::kNormal:
    case cmd::kDouble:
    case cmd::kTriple:
    case cmd::kMaximum:
    case cmd::kStayOnTop:
    case cmd::kLoop:
    case cmd::kFineMode:
    case cmd::kAspect:
    case cmd::kFullScreen:
    case cmd::kDirectDraw: return true;
    default: return false;
  }
}

bool command_checked(int id, const CommandState& s) {
  const DisplayOptions& d = s.display;
  switch (id) {
    case cmd::kDriveCheck: return s.drive_check;
    // The four size commands read one field, so at most one of them is checked; -1 stands for
    // maximized, and a value such as 0 checks none.
    case cmd::kNormal: return d.window_size == 1;
    case cmd::kDouble: return d.window_size == 2;
    case cmd::kTriple: return d.window_size == 3;
    case cmd::kMaximum: return d.window_size == -1;
    case cmd::kStayOnTop: return d.stay_on_top;
    case cmd::kLoop: return s.loop;
    case cmd::kFineMode: return s.fine_mode;
    case cmd::kAspect: return d.aspect_correct;
    case cmd::kFullScreen: return d.full_screen;
    case cmd::kDirectDraw: return d.direct_draw;
    default: return false;
  }
}

// Each command keeps its own copies of `state` and `run`, so whatever those two refer to must
// outlive the returned table. `state` is called anew at each query, so the answers follow the
// program without rebuilding the table.
std::vector<Command> command_table(std::function<CommandState()> state, std::function<void(int)> run) {
  std::vector<Command> table;
  for (const Row& row : kRows) {
    Command c;
    c.id = row.id;
    c.text = row.text;
    c.shortcut = row.shortcut;
    c.prompt = row.prompt;
    const int id = row.id;
    c.enabled = [state, id] { return command_enabled(id, state()); };
    // For other commands `checked` stays empty, which sets a command without a check mark apart
    // from one that is merely unchecked.
    if (has_check_rule(id)) c.checked = [state, id] { return command_checked(id, state()); };
    c.run = [run, id] { run(id); };
    table.push_back(std::move(c));
  }
  return table;
}

// kAviExport and the commands that only have keys are left out here but still have rows in the
// table.
std::vector<platform::ui::MenuSpec> menu_specs() {
  return {
      {"&File",
       {cmd::kOpen, cmd::kDataCheck, kSeparator, cmd::kRecentFirst, kSeparator, cmd::kSaveBmp, cmd::kExit}},
      {"&Setup",
       {cmd::kDriveSelect, cmd::kFrameRate, cmd::kDriveCheck, cmd::kPictureQuality, kSeparator, cmd::kNormal,
        cmd::kDouble, cmd::kTriple, cmd::kMaximum, kSeparator, cmd::kStayOnTop, cmd::kLoop, cmd::kFineMode,
        cmd::kAspect, cmd::kFullScreen, cmd::kDirectDraw}},
      {"&Help", {cmd::kHelp, cmd::kInformation, cmd::kAbout}},
  };
}

// Each command here has a case in the drawing switch of app_icon.cpp. One added without a case,
// such as kMaximum, would get an empty icon.
std::vector<int> toolbar_items() {
  return {cmd::kPrevious, cmd::kPlay,   cmd::kPause,  cmd::kStop, cmd::kNext,   kSeparator,
          cmd::kNormal,   cmd::kDouble, cmd::kTriple, kSeparator, cmd::kAspect, cmd::kFullScreen};
}

}  // namespace psx::reelix::app
