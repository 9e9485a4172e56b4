#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "lunaud/app/settings_location.h"
#include "testsupport/temp_dir.h"

namespace psx::lunaud::app {
namespace {

TEST(SettingsLocation, BesideTheProgramUnlessItsFolderIsReadOnly) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", "/home/u/conf", 1);
  const auto writable = [](const std::filesystem::path&) { return true; };
  const auto read_only = [](const std::filesystem::path&) { return false; };

  EXPECT_EQ(settings_file_for("/opt/psx/bin/lunaud", writable), "/opt/psx/bin/lunaud.ini");
  EXPECT_EQ(settings_file_for("/opt/psx/bin/lunaud", read_only), "/home/u/conf/psxmedia/lunaud.ini");
  // 229 characters of folder + "lunaud.ini" reach 240: the file that cannot exist, even
  // where the user folder could hold it.
  const std::string deep = "/" + std::string(228, 'd') + "/";
  EXPECT_EQ(settings_file_for(deep + "lunaud", writable), "");
  EXPECT_EQ(settings_file_for(deep + "lunaud", read_only), "");
  EXPECT_EQ(settings_file_for(deep.substr(1) + "lunaud", writable), deep.substr(1) + "lunaud.ini");

  old ? ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
}

// Root passes every write check: an installed tree's folder must still count as read-only.
TEST(SettingsLocation, AnInstalledTreesFolderIsNeverWritten) {
  testsupport::TempDir prefix;
  std::filesystem::create_directories(prefix / "bin");
  EXPECT_TRUE(folder_is_writable(prefix / "bin"));
  std::filesystem::create_directories(prefix / "share/doc/psxmedia");
  EXPECT_FALSE(folder_is_writable(prefix / "bin"));
}

}  // namespace
}  // namespace psx::lunaud::app
