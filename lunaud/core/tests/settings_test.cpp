/*
 * Checks where the settings file goes, how its values are read and saved, and which sample rate
 * results. The reading test keeps one IniFile while the file beneath it is rewritten, so each
 * later load has to pick up what is on disk at that moment.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "lunaud/core/settings.h"
#include "testsupport/temp_dir.h"

namespace psx::lunaud {
namespace {

TEST(SettingsTest, PathBesideTheProgramUnlessTooLong) {
  EXPECT_EQ(settings_path("C:\\Tools\\LUNAUD.EXE"), std::filesystem::path("C:\\Tools\\lunaud.ini"));
  EXPECT_EQ(settings_path("/opt/psx/bin/lunaud"), std::filesystem::path("/opt/psx/bin/lunaud.ini"));
  EXPECT_EQ(settings_path("lunaud"), std::filesystem::path("lunaud.ini"));
  const std::string folder = "/" + std::string(228, 'a') + "/";  // 230 + 10 = 240 characters
  EXPECT_TRUE(settings_path(folder + "lunaud").empty());
  // One character less, 229 + 10 = 239, still gives a path.
  EXPECT_EQ(settings_path(folder.substr(1) + "x"), std::filesystem::path(folder.substr(1) + "lunaud.ini"));
}

TEST(SettingsTest, ReadsWithDefaultsAndWritesOnlyWhenChanged) {
  testsupport::TempDir dir;
  const auto path = dir / "lunaud.ini";
  platform::IniFile ini(path);
  Settings s = load_settings(ini);
  EXPECT_EQ(s.sampling, Sampling::Auto);
  EXPECT_EQ(s.display, 0);
  EXPECT_FALSE(s.changed);
  // Saving unchanged settings reports Ok although no file is created.
  ASSERT_EQ(save_settings(ini, s), platform::IniWriteResult::Ok);
  EXPECT_FALSE(std::filesystem::exists(path));

  s.sampling = Sampling::Rate18900;
  s.display = 3;
  s.changed = true;
  ASSERT_EQ(save_settings(ini, s), platform::IniWriteResult::Ok);
  const Settings back = load_settings(ini);
  EXPECT_EQ(back.sampling, Sampling::Rate18900);
  EXPECT_EQ(back.display, 3);

  // Values out of range, 3 for the sampling and -1 for the display, fall back to Auto and 0.
  std::ofstream(path) << "[Lunaud]\nSampling=3\nDisplay=-1\n";
  EXPECT_EQ(load_settings(ini).sampling, Sampling::Auto);
  EXPECT_EQ(load_settings(ini).display, 0);
  // Letter case, a leading space and trailing text don't matter: " 2x" reads as 2.
  std::ofstream(path) << "[lunaud]\nsampling= 2x\nDisplay=2\n";
  EXPECT_EQ(load_settings(ini).sampling, Sampling::Rate18900);
  EXPECT_EQ(load_settings(ini).display, 2);
}

TEST(SettingsTest, RateIsForcedOrTheFilesOwn) {
  // Auto follows the flag; a forced rate ignores it.
  EXPECT_EQ(sampling_rate(Sampling::Auto, false), 37800u);
  EXPECT_EQ(sampling_rate(Sampling::Auto, true), 18900u);
  EXPECT_EQ(sampling_rate(Sampling::Rate37800, true), 37800u);
  EXPECT_EQ(sampling_rate(Sampling::Rate18900, false), 18900u);
}

}  // namespace
}  // namespace psx::lunaud
