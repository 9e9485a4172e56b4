// The main window's commands by number, and the rules that gray and check its menu items:
// pure functions of "running" and the settings, so the window and the tests share them.
#pragma once

#include <cstdint>

#include "vidmora/core/settings.h"

namespace psx::vidmora::app {

namespace cmd {
inline constexpr int kOpen = 40009;
inline constexpr int kPreview = 40020;
inline constexpr int kStop = 40012;
inline constexpr int kExit = 40004;
inline constexpr int kCopy = 40045;
inline constexpr int kHelp = 40013;
inline constexpr int kAbout = 40005;
inline constexpr int kFast = 40019;
inline constexpr int kMiddle = 40017;
inline constexpr int kSlow = 40018;
inline constexpr int kModeNormal = 40033;
inline constexpr int kModeFf7 = 40034;
inline constexpr int kModeVedud = 40048;
inline constexpr int kModeThree = 40049;  // in no menu; sets "Mode" 3
inline constexpr int kDisplay = 40025;
inline constexpr int kNoDisplay = 40026;
inline constexpr int kHalfSize = 40027;
inline constexpr int kNormalSize = 40028;
inline constexpr int kDoubleSize = 40029;
inline constexpr int kNoAsk = 40032;
inline constexpr int kAsk = 40031;
inline constexpr int kRateAuto = 40036;
inline constexpr int kRate30 = 40037;
inline constexpr int kRate24 = 40038;
inline constexpr int kRate20 = 40039;
inline constexpr int kRate15 = 40040;
inline constexpr int kRate12 = 40041;
inline constexpr int kRate10 = 40042;
inline constexpr int kRateVariable = 40052;
inline constexpr int kPcmOn = 40046;
inline constexpr int kPcmOff = 40047;
inline constexpr int kGamma = 40043;
inline constexpr int kCompress = 40044;
inline constexpr int kDropped = 40255;  // the convert flow for a dropped file's path
}  // namespace cmd

// A menu item that sets one setting to one value (the radio groups).
struct SettingChoice {
  int id;
  std::uint32_t Settings::*field;
  std::uint32_t value;
};

// Every radio item, "Mode" 3 included.
const SettingChoice* find_setting_choice(int id);

// Sets the item's value; false when `id` is not a radio item.
bool apply_setting_command(int id, Settings& settings);

// Idle: Open, Preview and every Option item enabled, the Display Size items only with a
// display, Stop grayed. Running: only Stop and the speed items among them. Exit, Copy,
// Help and About are never grayed.
bool command_enabled(int id, bool running, const Settings& settings);

// The radio item of each group whose value the setting holds; none for values no item has.
bool command_checked(int id, const Settings& settings);

}  // namespace psx::vidmora::app
