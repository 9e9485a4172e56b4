// Reelix's commands as data: numbers, menu texts, keys, status prompts and the enable and
// check rules, the three menus and the toolbar. The rules are plain functions of the
// window's state, so they are tested as a table; the window runs what is chosen.
//
// Threads: UI thread.
#pragma once

#include <functional>
#include <vector>

#include "platform/ui/command_table.h"
#include "reelix/app/display/reelix_view.h"

namespace psx::reelix::app {

namespace cmd {
inline constexpr int kOpen = 32783;
inline constexpr int kPlatformOpen = 57601;
inline constexpr int kDataCheck = 32800;
inline constexpr int kRecentFirst = 57616;
inline constexpr int kAviExport = 32805;
inline constexpr int kSaveBmp = 32801;
inline constexpr int kExit = 57665;
inline constexpr int kDriveSelect = 32788;
inline constexpr int kFrameRate = 32789;
inline constexpr int kDriveCheck = 32791;
inline constexpr int kPictureQuality = 32792;
inline constexpr int kNormal = 32774;
inline constexpr int kDouble = 32775;
inline constexpr int kTriple = 32779;
inline constexpr int kMaximum = 32785;
inline constexpr int kStayOnTop = 32802;
inline constexpr int kLoop = 32787;
inline constexpr int kFineMode = 32798;
inline constexpr int kAspect = 32790;
inline constexpr int kFullScreen = 32784;
inline constexpr int kDirectDraw = 32786;
inline constexpr int kHelp = 57670;
inline constexpr int kInformation = 32778;
inline constexpr int kAbout = 57664;
inline constexpr int kPrevious = 32803;
inline constexpr int kPlay = 32772;
inline constexpr int kPause = 32781;
inline constexpr int kStop = 32771;
inline constexpr int kNext = 32804;
inline constexpr int kHiddenA = 32806;
inline constexpr int kHiddenV = 32807;
inline constexpr int kHiddenI = 32808;
}  // namespace cmd

// What the rules look at.
struct CommandState {
  bool loaded = false;
  bool playing = false;  // also while paused
  bool paused = false;
  bool drive_check = true;
  bool loop = false;
  bool fine_mode = false;
  DisplayOptions display;
};

// Whether a command can run; commands without a rule always can.
bool command_enabled(int id, const CommandState& s);
// Whether a command shows a check mark; false for commands without a check rule.
bool command_checked(int id, const CommandState& s);
bool has_check_rule(int id);

// The table: `state` is asked by every rule, `run` runs the chosen command.
std::vector<platform::ui::Command> command_table(std::function<CommandState()> state,
                                                 std::function<void(int)> run);

// "&File", "&Setup", "&Help". The File menu's recent files go where kRecentFirst stands.
std::vector<platform::ui::MenuSpec> menu_specs();
// Previous, Play, Pause, Stop, next, |, Normal, Double, Triple, |, Aspect, Full Screen.
std::vector<int> toolbar_items();

inline constexpr const char* kHiddenItemText = "秘密の機能...";

// Alt+A, Alt+V, Alt+I: the counter of the main window. Alt+I at 2 reveals the AVI export
// item once more each time.
class HiddenSequence {
 public:
  enum class Key { A, V, I };
  // True when the key reveals the hidden item.
  bool press(Key key) {
    switch (key) {
      case Key::A: count_ = 1; return false;
      case Key::V: count_ = count_ == 1 ? 2 : count_ - 1; return false;
      case Key::I:
        if (count_ == 2) return true;
        count_ = 0;
        return false;
    }
    return false;
  }
  int count() const { return count_; }

 private:
  int count_ = 0;
};

}  // namespace psx::reelix::app
