/*
 * Answers what a command number means for the settings and whether its menu item is enabled or
 * checked. One table ties each radio item to a settings field and a value; applying a command
 * writes that pair and checking compares against it, so the two cannot disagree.
 */
#include "vidmora/app/commands.h"

namespace psx::vidmora::app {
namespace {

using S = Settings;

// Items of one group share a field, which makes them exclusive: kRate24 writes 2 to frame_rate,
// and then only kRate24 matches it.
constexpr SettingChoice kChoices[] = {
    {cmd::kFast, &S::conv_speed, 0},
    {cmd::kMiddle, &S::conv_speed, 1},
    {cmd::kSlow, &S::conv_speed, 2},
    {cmd::kModeNormal, &S::mode, 0},
    {cmd::kModeFf7, &S::mode, 1},
    {cmd::kModeVedud, &S::mode, 2},
    {cmd::kModeThree, &S::mode, 3},
    {cmd::kDisplay, &S::conv_display, 0},
    {cmd::kNoDisplay, &S::conv_display, 1},
    {cmd::kHalfSize, &S::conv_size, 0},
    {cmd::kNormalSize, &S::conv_size, 1},
    {cmd::kDoubleSize, &S::conv_size, 2},
    {cmd::kNoAsk, &S::ask, 0},
    {cmd::kAsk, &S::ask, 1},
    {cmd::kRateAuto, &S::frame_rate, 0},
    {cmd::kRate30, &S::frame_rate, 1},
    {cmd::kRate24, &S::frame_rate, 2},
    {cmd::kRate20, &S::frame_rate, 3},
    {cmd::kRate15, &S::frame_rate, 4},
    {cmd::kRate12, &S::frame_rate, 5},
    {cmd::kRate10, &S::frame_rate, 6},
    {cmd::kRateVariable, &S::frame_rate, 7},
    {cmd::kPcmOn, &S::pcm, 1},
    {cmd::kPcmOff, &S::pcm, 0},
};

bool is_speed(int id) { return id == cmd::kFast || id == cmd::kMiddle || id == cmd::kSlow; }
bool is_display_size(int id) {
  return id == cmd::kHalfSize || id == cmd::kNormalSize || id == cmd::kDoubleSize;
}

}  // namespace

// The pointer leads into the constant table and stays valid; an id outside it gives null.
const SettingChoice* find_setting_choice(int id) {
  for (const auto& c : kChoices)
    if (c.id == id) return &c;
  return nullptr;
}

bool apply_setting_command(int id, Settings& settings) {
  const SettingChoice* c = find_setting_choice(id);
  if (!c) return false;
  settings.*(c->field) = c->value;
  return true;
}

bool command_enabled(int id, bool running, const Settings& settings) {
  switch (id) {
    case cmd::kExit:
    case cmd::kCopy:
    case cmd::kHelp:
    case cmd::kAbout: return true;
    case cmd::kStop: return running;
    case cmd::kOpen:
    case cmd::kPreview:
    case cmd::kDropped:
    case cmd::kGamma:
    case cmd::kCompress: return !running;
    default: break;
  }
  // Speed is the one setting that can change during a run.
  if (is_speed(id)) return true;
  // A conv_display of 1 is "No Display", where a display size has no effect to choose.
  if (is_display_size(id)) return !running && settings.conv_display != 1;
  return !running;  // every other Option item
}

bool command_checked(int id, const Settings& settings) {
  // The table does hold this id, so without this line a mode of 3 would report it as checked.
  if (id == cmd::kModeThree) return false;  // no menu item shows it
  const SettingChoice* c = find_setting_choice(id);
  return c && settings.*(c->field) == c->value;
}

}  // namespace psx::vidmora::app
