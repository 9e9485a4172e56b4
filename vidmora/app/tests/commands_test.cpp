// The menu's enabling and check-mark rules: idle and running, every value of each radio
// group, and values no item stands for.
#include <gtest/gtest.h>

#include <vector>

#include "vidmora/app/commands.h"

namespace psx::vidmora::app {
namespace {

// The position in `items` is the value expected in the setting, and the member pointer lets one
// loop read and write whichever setting a group covers.
struct Group {
  const char* name;
  std::uint32_t Settings::*field;
  std::vector<int> items;  // item k sets value k, except where noted
};

// The order inside each list is itself the expectation: kSlow stands third, so it must store and
// show conv_speed 2.
const std::vector<Group> kGroups = {
    {"speed", &Settings::conv_speed, {cmd::kFast, cmd::kMiddle, cmd::kSlow}},
    {"mode", &Settings::mode, {cmd::kModeNormal, cmd::kModeFf7, cmd::kModeVedud}},
    {"display", &Settings::conv_display, {cmd::kDisplay, cmd::kNoDisplay}},
    {"size", &Settings::conv_size, {cmd::kHalfSize, cmd::kNormalSize, cmd::kDoubleSize}},
    {"ask", &Settings::ask, {cmd::kNoAsk, cmd::kAsk}},
    {"rate",
     &Settings::frame_rate,
     {cmd::kRateAuto, cmd::kRate30, cmd::kRate24, cmd::kRate20, cmd::kRate15, cmd::kRate12, cmd::kRate10,
      cmd::kRateVariable}},
};

// Fresh settings for each value keep the groups from affecting one another. With three speed items
// the values run 0 to 3; at 3 no k equals the value, so all three items must be unchecked.
TEST(MenuChecks, EachValueChecksItsItemAloneAndOddValuesCheckNone) {
  for (const Group& g : kGroups) {
    for (std::uint32_t value = 0; value <= g.items.size(); ++value) {  // one past the last: no item
      Settings s;
      s.*g.field = value;
      for (std::size_t k = 0; k < g.items.size(); ++k)
        EXPECT_EQ(command_checked(g.items[k], s), k == value)
            << g.name << " value " << value << " item " << k;
    }
  }
  // "PCM" runs the other way: ON is 1.
  Settings s;
  s.pcm = 0;
  EXPECT_TRUE(command_checked(cmd::kPcmOff, s));
  EXPECT_FALSE(command_checked(cmd::kPcmOn, s));
}

// The stored 3 converts as Normal, yet the Normal item must stay unchecked: the check mark follows
// the stored value, not the mode it results in.
TEST(MenuChecks, ModeThreeFromTheHiddenCommandChecksNoModeItem) {
  Settings s;
  ASSERT_TRUE(apply_setting_command(cmd::kModeThree, s));
  EXPECT_EQ(s.mode, 3u);
  EXPECT_EQ(s.convert_mode(), ConvertMode::Normal);
  for (int id : {cmd::kModeNormal, cmd::kModeFf7, cmd::kModeVedud, cmd::kModeThree})
    EXPECT_FALSE(command_checked(id, s)) << id;
}

// One Settings object takes all the commands in turn, so each item has to overwrite what the item
// before it stored.
TEST(MenuChecks, ItemsSetTheirValues) {
  Settings s;
  for (const Group& g : kGroups)
    for (std::size_t k = 0; k < g.items.size(); ++k) {
      ASSERT_TRUE(apply_setting_command(g.items[k], s));
      EXPECT_EQ(s.*g.field, k) << g.name;
    }
  EXPECT_TRUE(apply_setting_command(cmd::kPcmOff, s));
  EXPECT_EQ(s.pcm, 0u);
  // kGamma stores no value by itself, and the false result is how a caller tells such commands
  // from the setting items.
  EXPECT_FALSE(apply_setting_command(cmd::kGamma, s));
}

TEST(MenuEnabling, IdleAndRunning) {
  Settings display;
  Settings no_display;
  // 1 is kNoDisplay, the second item of the "display" group above.
  no_display.conv_display = 1;
  // Running needs only one column because the display setting must make no difference then; the
  // loop checks that column against both settings.
  struct Case {
    const char* what;
    std::vector<int> ids;
    bool idle, idle_no_display, running;
  };
  const Case cases[] = {
      {"open/preview", {cmd::kOpen, cmd::kPreview, cmd::kDropped}, true, true, false},
      {"stop", {cmd::kStop}, false, false, true},
      {"never grayed",
       {cmd::kExit, cmd::kCopy, cmd::kHelp, cmd::kAbout, cmd::kFast, cmd::kMiddle, cmd::kSlow},
       true,
       true,
       true},
      {"display option", {cmd::kDisplay, cmd::kNoDisplay}, true, true, false},
      {"display size", {cmd::kHalfSize, cmd::kNormalSize, cmd::kDoubleSize}, true, false, false},
      {"other options",
       {cmd::kModeNormal, cmd::kModeFf7, cmd::kModeVedud, cmd::kNoAsk, cmd::kAsk, cmd::kRateAuto,
        cmd::kRate15, cmd::kRateVariable, cmd::kPcmOn, cmd::kPcmOff, cmd::kGamma, cmd::kCompress},
       true,
       true,
       false},
  };
  // Each id is tried in four states. kHalfSize, for one, must be enabled only when idle with the
  // display on, and grayed in the other three.
  for (const Case& c : cases)
    for (int id : c.ids) {
      EXPECT_EQ(command_enabled(id, false, display), c.idle) << c.what << " " << id;
      EXPECT_EQ(command_enabled(id, false, no_display), c.idle_no_display) << c.what << " " << id;
      EXPECT_EQ(command_enabled(id, true, display), c.running) << c.what << " " << id;
      EXPECT_EQ(command_enabled(id, true, no_display), c.running) << c.what << " " << id;
    }
}

}  // namespace
}  // namespace psx::vidmora::app
