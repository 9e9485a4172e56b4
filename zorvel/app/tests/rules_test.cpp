// The window's rules as functions: where the settings live, the Info texts, the drop queue,
// the full-screen mode choice and the toolbar's tooltips.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "testsupport/temp_dir.h"
#include "zorvel/app/drop_queue.h"
#include "zorvel/app/full_screen_surface.h"
#include "zorvel/app/info_texts.h"
#include "zorvel/app/main_window.h"
#include "zorvel/app/settings_file.h"

namespace psx::zorvel::app {
namespace {

using testsupport::TempDir;

// A file that cannot be opened gives an empty string, so the searches in its text then fail as
// ordinary expectations.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ZorvelSettingsFile, TheFileSitsBesideTheProgramUnlessThatCannotWork) {
  // "/" + 228 characters + "/" + "zorvel.ini" is 240 characters long.
  const std::string name(228, 'd');
  // One character more than `name`: with "/zorvel.ini" behind it the path is 229 + 11 = 240
  // characters, the first length refused.
  const std::string long_folder = std::string("/").append(name);  // without its trailing separator
  struct Case {
    std::string program;
    bool writable;
    std::string config;
    std::string file;
    std::string tmp;
  };
  // The two long rows differ only in `writable` and both end without a file: the length is judged
  // on the program's folder first, and "/cfg" is not tried. The temporary folder is still the
  // program's own there. It moves to the config folder only when the settings do.
  const Case cases[] = {
      {"/opt/zorvel/zorvel", true, "/home/u/.config/psxmedia", "/opt/zorvel/zorvel.ini", "/opt/zorvel"},
      {"C:\\TOOLS\\ZORVEL.EXE", true, "", "C:\\TOOLS\\zorvel.ini", "C:\\TOOLS"},
      {name + "/zorvel", true, "", name + "/zorvel.ini", name},  // 239 characters still fit
      {long_folder + "/zorvel", true, "/cfg", "", long_folder},
      {long_folder + "/zorvel", false, "/cfg", "", long_folder},
      {"/usr/bin/zorvel", false, "/home/u/.config/psxmedia", "/home/u/.config/psxmedia/zorvel.ini",
       "/home/u/.config/psxmedia"},
      {"/usr/bin/zorvel", false, "", "", "/usr/bin"},
  };
  for (const Case& c : cases) {
    const SettingsLocation where = locate_settings(c.program, c.writable, c.config);
    EXPECT_EQ(where.file.string(), c.file) << c.program;
    EXPECT_EQ(where.default_tmp_path, c.tmp) << c.program;
  }
}

TEST(ZorvelSettingsFile, WithoutAFileTheDefaultsHoldAndNothingIsWrittenUnlessChanged) {
  TempDir dir;
  // The config folder can be empty here because a writable program folder is chosen before it is
  // looked at.
  const SettingsLocation where = locate_settings(dir.file("zorvel"), true, {});
  const ZorvelSettings s = load_settings(where);
  EXPECT_TRUE(s.prescan && s.smooth && s.vzoom && s.tmp_erase);
  EXPECT_FALSE(s.full_screen);
  // No file exists yet, so this path can only come from the location's default_tmp_path.
  EXPECT_EQ(s.tmp_path, dir.path().string());

  // Without the changed flag the save returns Ok before it touches the disk, which the missing
  // file confirms.
  EXPECT_EQ(save_settings(where, s, false), platform::IniWriteResult::Ok);
  EXPECT_FALSE(std::filesystem::exists(where.file));

  ZorvelSettings changed = s;
  changed.full_screen = true;
  changed.smooth = false;
  EXPECT_EQ(save_settings(where, changed, true), platform::IniWriteResult::Ok);
  const std::string text = read_file(where.file);
  EXPECT_NE(text.find("[Zorvel]"), std::string::npos);
  EXPECT_NE(text.find("FullScreen=1"), std::string::npos);
  EXPECT_NE(text.find("Smooth=0"), std::string::npos);
  // The temporary path was not altered, yet it is stored: a save writes all settings, not just the
  // ones that differ.
  EXPECT_NE(text.find(std::string("TmpPath=").append(dir.path().string())), std::string::npos);
  const ZorvelSettings back = load_settings(where);
  EXPECT_TRUE(back.full_screen);
  EXPECT_FALSE(back.smooth);
}

TEST(ZorvelSettingsFile, TheConfigFolderIsMadeWhenTheSettingsGoThere) {
  TempDir dir;
  // The program path is only taken apart as text, so nothing needs to exist under /usr/bin. The
  // psxmedia folder is not there yet either, and the save has to create it before writing.
  const SettingsLocation where = locate_settings("/usr/bin/zorvel", false, dir.path() / "psxmedia");
  ZorvelSettings s = load_settings(where);
  s.vzoom = false;
  ASSERT_EQ(save_settings(where, s, true), platform::IniWriteResult::Ok);
  // The default is true, so reading false shows that the value went through the file.
  EXPECT_FALSE(load_settings(where).vzoom);
}

// Whoever runs it (root passes every write check), an installed tree is not written.
TEST(ZorvelSettingsFile, AnInstalledTreeKeepsItsSettingsInTheConfigFolder) {
  TempDir prefix;
  std::filesystem::create_directories(prefix / "bin");
  const std::string program = prefix.file("bin/zorvel");
  EXPECT_EQ(locate_settings(program).file, prefix / "bin" / "zorvel.ini");

  // This folder is what turns the prefix into an installed tree. The program path stays the same,
  // and the answer moves from "bin" to the config folder.
  std::filesystem::create_directories(prefix / "share/doc/psxmedia");
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // The value is copied at once because setenv may invalidate the pointer from getenv. Afterwards
  // `old` only tells whether the variable was set at all, so that it is either restored or
  // removed.
  const std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", prefix.file("conf").c_str(), 1);
  EXPECT_EQ(locate_settings(program).file, prefix / "conf/psxmedia/zorvel.ini");
  old ? ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
}

TEST(ZorvelInfoTexts, AnIndexedStreamFillsEveryField) {
  // Rate and channels keep their defaults, 37800 Hz stereo. A stereo sector holds 2016 samples, so
  // 2250 sectors last 2250 * 2016 / 37800 = 120 seconds, and 1800 frames in that time are 15 a
  // second. With 180 dropped, 1620 / 120 gives 13.5. The last interval counts samples: 2520 /
  // 37800 is 66.667 ms.
  InfoFacts f;
  f.title = "OPEN.STR";
  f.geometry = PictureGeometry::from_size(320, 240, true);
  f.indexed = true;
  f.frames = 1800;
  f.audio_sectors = 2250;
  f.dropped = 180;
  f.last_interval = 2520;
  const InfoTexts t = info_texts(f);
  EXPECT_EQ(t.caption, "OPEN.STRの情報");
  EXPECT_EQ(t.playing_time, "2 分 0 秒");
  EXPECT_EQ(t.audio, "37.800kHz\nステレオ");
  EXPECT_EQ(t.video, "320x240\n1800フレーム\n15.000フレーム/秒");
  EXPECT_EQ(t.performance, "180脱落フレーム\n13.500フレーム/秒");
  EXPECT_EQ(t.timing, "66.667 ms\n15.000 fps");
}

TEST(ZorvelInfoTexts, LineDoublingShowsTheOriginalSizeAndNoIndexLeavesFieldsEmpty) {
  InfoFacts f;
  f.title = "W.STR";
  f.geometry = PictureGeometry::from_size(320, 128, true);
  f.rate = 18900;
  f.channels = 1;
  // Not indexed yet: size and sound format come from the geometry and the sound facts alone, while
  // whatever needs frame or sector counts stays empty.
  InfoTexts t = info_texts(f);
  EXPECT_EQ(t.video, "320x256 (org.320x128)");
  EXPECT_EQ(t.audio, "18.900kHz\nモノラル");
  EXPECT_EQ(t.playing_time, "");
  EXPECT_EQ(t.performance, "");
  EXPECT_EQ(t.timing, "");

  // Mono: 4032 samples a sector; 300 sectors at 18900 Hz are 64 seconds.
  f.indexed = true;
  // Spread over those 64 seconds, 960 frames give the 15.000 a second expected below.
  f.frames = 960;
  f.audio_sectors = 300;
  t = info_texts(f);
  EXPECT_EQ(t.playing_time, "1 分 4 秒");
  EXPECT_EQ(t.video, "320x256 (org.320x128)\n960フレーム\n15.000フレーム/秒");
}

TEST(ZorvelDropQueue, NamesComeOutInTheOrderDroppedAndAFullQueueIgnoresMore) {
  DropQueue q;
  for (std::size_t i = 0; i < DropQueue::kCapacity; ++i)
    ASSERT_TRUE(q.push(std::string("f").append(std::to_string(i))));
  // A refused name leaves the queue as it was: the size stays at capacity and the oldest name
  // still comes out first.
  EXPECT_FALSE(q.push("late"));
  EXPECT_EQ(q.size(), DropQueue::kCapacity);
  EXPECT_EQ(q.take(), "f0");
  EXPECT_EQ(q.take(), "f1");
  EXPECT_TRUE(q.push("after"));
  q.clear();
  // "after" went with the rest, and taking from an empty queue gives no value instead of failing.
  EXPECT_EQ(q.take(), std::nullopt);
}

TEST(ZorvelFullScreen, TheModeIsTheSmallestThatHoldsTheBuffer) {
  const std::vector<DisplayMode> offered = display_modes(1920, 1080);
  struct Case {
    std::vector<DisplayMode> modes;
    int w, b;
    std::optional<DisplayMode> chosen;
  };
  // The row with 800x600, 640x900 and 1024x520 depends on the order of the list. For 600x500 the
  // first is taken, the second replaces it for being narrower, and the third replaces that for
  // being lower, although it is the widest of all. A buffer that no mode holds gives no choice.
  const Case cases[] = {
      {offered, 64, 48, DisplayMode{320, 240, 32}},
      {offered, 320, 240, DisplayMode{320, 240, 32}},  // an exact fit
      {offered, 320, 256, DisplayMode{400, 300, 32}},  // 320 x 128 with its lines doubled
      {offered, 640, 480, DisplayMode{640, 480, 32}},
      {offered, 1040, 768, DisplayMode{1920, 1080, 32}},  // only the screen's own size holds it
      {offered, 2048, 240, std::nullopt},
      // Only 24- and 32-bit modes count; the first of equal sizes stays.
      {{{320, 240, 16}, {640, 480, 24}, {640, 480, 32}}, 320, 240, DisplayMode{640, 480, 24}},
      // A mode replaces the choice when it is narrower or lower, not only when both.
      {{{800, 600, 32}, {640, 900, 32}, {1024, 520, 32}}, 600, 500, DisplayMode{1024, 520, 32}},
      {{}, 16, 16, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(choose_mode(c.modes, c.w, c.b), c.chosen) << c.w << "x" << c.b;
}

TEST(ZorvelFullScreen, TheFirstTwoPicturesClearTheBackBufferAndAFlipShowsIt) {
  int flips = 0;
  FullScreenSurface surface({320, 240, 24}, false, [&] { ++flips; });
  EXPECT_EQ(surface.bytes_per_pixel(), 3);
  // Reads the shown picture back through paint_front and checks its form on the way: 24 bits a
  // pixel make rows of 960 bytes with no padding.
  const auto first_pixel = [&] {
    std::uint8_t value = 0;
    surface.paint_front([&](const platform::ui::PictureBuffer& b) {
      EXPECT_EQ(b.stride, 320 * 3);
      EXPECT_EQ(b.layout, platform::ui::PixelLayout::Bgr24TopDown);
      value = b.pixels[0];
    });
    return value;
  };
  // Leftovers in the back buffer are cleared for the first two pictures only.
  for (int picture = 0; picture < 3; ++picture) {
    PictureBuffer back = surface.begin_picture();
    EXPECT_EQ(back.order, RowOrder::TopDown);
    // Every round leaves a 7 in this byte. Pictures 0 and 1 must find it zeroed; picture 2 gets a
    // buffer used before and still finds the 7.
    EXPECT_EQ(back.pixels[1], picture < 2 ? 0 : 7) << picture;
    back.pixels[0] = static_cast<std::uint8_t>(10 + picture);
    back.pixels[1] = 7;
    surface.end_picture();
    surface.show_picture();
    // The values 10, 11 and 12 differ by round, so a stale front buffer would be noticed.
    EXPECT_EQ(first_pixel(), 10 + picture);
  }
  EXPECT_EQ(flips, 3);
}

TEST(ZorvelToolbar, PlaySaysWhatItWouldDo) {
  EXPECT_EQ(button_tooltip(kPlay, false), "再生");
  EXPECT_EQ(button_tooltip(kPlay, true), "一時停止");
  EXPECT_EQ(button_tooltip(kStop, false), "停止");
  EXPECT_EQ(button_tooltip(kStop, true), "停止");
}

}  // namespace
}  // namespace psx::zorvel::app
