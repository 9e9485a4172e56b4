// The settings file's name and place, and what is read at start and written at shutdown.
#include <gtest/gtest.h>

#include <fstream>

#include "reelix/app/profile_path.h"
#include "reelix/app/shell_settings.h"
#include "testsupport/temp_dir.h"

namespace psx::reelix::app {
namespace {

using testsupport::TempDir;

TEST(ProfilePath, ReplacesAThreeLetterExtensionElseAppendsIni) {
  const struct {
    const char* exe;
    const char* ini;
  } cases[] = {
      {"/opt/x/reelix.bin", "/opt/x/reelix.ini"},
      {"/opt/x/reelix", "/opt/x/reelix.ini"},
      {"/opt/x/Reelix.exe", "/opt/x/Reelix.ini"},
      {"/opt/x/reelix.gz", "/opt/x/reelix.gz.ini"},  // two letters: not an extension to replace
      {"/opt/x.y/reelix", "/opt/x.y/reelix.ini"},    // a dot in the folder does not count
  };
  for (const auto& c : cases) EXPECT_EQ(profile_beside(c.exe), std::filesystem::path(c.ini)) << c.exe;
}

// The program file itself is not created, so the choice rests on the folder: the temporary one can
// be written to, while /no/such/folder does not exist and the configuration folder is used
// instead.
TEST(ProfilePath, BesideAWritableProgramElseInTheConfigFolder) {
  TempDir dir("reelix-profile");
  EXPECT_EQ(profile_path(dir / "reelix", "/cfg/psxmedia"), dir / "reelix.ini");
  EXPECT_EQ(profile_path("/no/such/folder/reelix.bin", "/cfg/psxmedia"),
            std::filesystem::path("/cfg/psxmedia/reelix.ini"));
}

// The members are initialised in this order, each from the one before, so dir must stay first and
// ini last. A new fixture is built for each test, which therefore starts without a settings file.
class SettingsFile : public ::testing::Test {
 protected:
  TempDir dir{"reelix-settings"};
  std::filesystem::path path = dir / "reelix.ini";
  platform::IniFile ini{path};
  void write(const std::string& text) { std::ofstream(path) << text; }
  // Loads the file again on each call, so the answer is the stored text, and <absent> tells a
  // missing key from an empty value.
  std::string key(const char* section, const char* name) {
    return ini.load().value(section, name).value_or("<absent>");
  }
};

TEST_F(SettingsFile, NoFileGivesTheDefaults) {
  const FramePosition place = read_frame_position(ini);
  EXPECT_FALSE(place.x);
  EXPECT_FALSE(place.y);
  EXPECT_TRUE(read_drive_check(ini));
  const DocumentSettings doc = read_document_settings(ini);
  EXPECT_FALSE(doc.loop);
  EXPECT_FALSE(doc.fine_mode);
  EXPECT_EQ(doc.picture, PictureSettings{});
  const DisplayOptions d = read_display_options(ini);
  EXPECT_EQ(d.window_size, 1);
  EXPECT_FALSE(d.direct_draw || d.full_screen || d.aspect_correct || d.stay_on_top);
  // Reading the drive keys needs no drives, so a null manager will do. A missing key gives 100,
  // not the 0 that a new selection starts with.
  AspiSelection aspi(nullptr);
  read_drive_selection(ini, aspi);
  EXPECT_EQ(aspi.host_adapter, 100);
  EXPECT_EQ(aspi.target, 100);
  EXPECT_EQ(aspi.lun, 100);
  EXPECT_EQ(aspi.raw_mode, 0);
  EXPECT_TRUE(read_recent_files(ini).empty());
}

// 300 is 0x12C, whose low byte 0x2C is 44. The write then stores the reduced values, and
// Drive_Check goes from 0 to 1 because that flag is passed in rather than kept in the selection.
TEST_F(SettingsFile, DriveKeysKeepTheLowByteAndScsi3ReadsAsOne) {
  write("[Reelix]\nHOST=300\nSCSI_ID=2\nSCSI_LUN=0\nSCSI3=7\nDrive_Check=0\n");
  AspiSelection aspi(nullptr);
  read_drive_selection(ini, aspi);
  EXPECT_EQ(aspi.host_adapter, 44);
  EXPECT_EQ(aspi.target, 2);
  EXPECT_EQ(aspi.lun, 0);
  EXPECT_EQ(aspi.raw_mode, 1);
  EXPECT_FALSE(read_drive_check(ini));
  write_drive_keys(ini, aspi, true);
  EXPECT_EQ(key("Reelix", "HOST"), "44");
  EXPECT_EQ(key("Reelix", "SCSI3"), "1");
  EXPECT_EQ(key("Reelix", "Drive_Check"), "1");
}

TEST_F(SettingsFile, EachOwnerWritesItsKeysAndReadsThemBack) {
  write_frame_position(ini, -20, 35);
  DocumentSettings doc;
  doc.loop = true;
  doc.fine_mode = true;
  doc.picture = {-40, 12, 40};
  write_document_settings(ini, doc);
  DisplayOptions d;
  d.window_size = -1;
  d.aspect_correct = true;
  d.stay_on_top = true;
  write_display_options(ini, d);

  // Reading starts after all three writers have run on the one file, so a writer that dropped
  // another's keys would be caught here.
  const FramePosition place = read_frame_position(ini);
  EXPECT_EQ(place.x, -20);
  EXPECT_EQ(place.y, 35);
  const DocumentSettings doc2 = read_document_settings(ini);
  EXPECT_TRUE(doc2.loop && doc2.fine_mode);
  EXPECT_EQ(doc2.picture, (PictureSettings{-40, 12, 40}));
  const DisplayOptions d2 = read_display_options(ini);
  EXPECT_EQ(d2.window_size, -1);
  EXPECT_TRUE(d2.aspect_correct && d2.stay_on_top);
  EXPECT_FALSE(d2.full_screen || d2.direct_draw);
  EXPECT_EQ(key("Reelix", "contrast"), "-40");
  EXPECT_EQ(key("Reelix", "WindowSize"), "-1");
}

TEST_F(SettingsFile, RecentFilesKeepSixNewestFirstWithoutRepeats) {
  std::vector<std::string> files;
  // Files 1 and 2 fall off the end, leaving 8 7 6 5 4 3. Remembering 5 again moves it to the front
  // instead of adding a seventh entry, so 3 stays.
  for (int i = 1; i <= 8; ++i) remember_file(files, "/m/" + std::to_string(i) + ".str");
  remember_file(files, "/m/5.str");
  EXPECT_EQ(files, (std::vector<std::string>{"/m/5.str", "/m/8.str", "/m/7.str", "/m/6.str", "/m/4.str",
                                             "/m/3.str"}));
  write_recent_files(ini, files);
  EXPECT_EQ(key("Recent File List", "File1"), "/m/5.str");
  EXPECT_EQ(read_recent_files(ini), files);
  // The shorter list must replace the longer one: entries left from the first write would
  // otherwise be read back after a.str.
  write_recent_files(ini, {"/m/a.str"});
  EXPECT_EQ(read_recent_files(ini), std::vector<std::string>{"/m/a.str"});
}

}  // namespace
}  // namespace psx::reelix::app
