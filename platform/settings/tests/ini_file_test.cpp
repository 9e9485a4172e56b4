/*
 * Runs IniFile against real files in a temporary folder: reads with defaults, writes that keep the
 * rest of the text, and writes that fail. A failure is forced through the writer in
 * ReplaceOptions, which stands in for the step that puts the new content on disk. After it the
 * tests check that the old text is whole, and the forced write error also checks that no extra
 * file remains.
 */
#include "platform/settings/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "testsupport/temp_dir.h"

namespace psx::platform {
namespace {

namespace fs = std::filesystem;
using testsupport::read_text;
using testsupport::TempDir;
using testsupport::write_text;

constexpr const char* kReelixIni =
    "[Reelix]\n"
    "HOST=300\n"
    "SCSI3=7\n"
    "; kept\n"
    "[Recent File List]\n"
    "File1=/movies/OPEN.STR\n";

// Writes the first half of the content, then fails as a full disk would.
bool half_then_disk_full(int fd, std::string_view bytes) {
  write_all(fd, bytes.substr(0, bytes.size() / 2));
  // errno is set after write_all, which may change it itself. The failing test expects this code
  // back from last_error().
  errno = ENOSPC;
  return false;
}

// directory_iterator leaves out "." and "..", so the count covers just what the test and the code
// under test made. A result of 1 means that no temporary file stayed beside the settings file.
std::size_t entries_in(const fs::path& folder) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++n;
  return n;
}

TEST(IniFile, ReadsIntegersAndDefaults) {
  TempDir dir;
  write_text(dir / "Reelix.ini", kReelixIni);
  const IniFile ini(dir / "Reelix.ini");
  EXPECT_EQ(ini.read_int("Reelix", "HOST", 100), 300);  // the caller keeps the low 8 bits
  EXPECT_EQ(ini.read_int("Reelix", "SCSI3", 0), 7);     // the caller reads non-zero as 1
  EXPECT_EQ(ini.read_int("Reelix", "Drive_Check", 1), 1);
  EXPECT_EQ(ini.read_int("Reelix", "SCSI_ID", 100), 100);
  EXPECT_EQ(ini.read_int("Recent File List", "File1", -3), -3);  // not a number
  EXPECT_EQ(ini.read_string("recent file list", "file1", ""), "/movies/OPEN.STR");
  EXPECT_EQ(ini.read_string("Zorvel", "TmpPath", "/opt/zorvel"), "/opt/zorvel");

  // A file that does not exist reads like an empty one: the caller gets its defaults and no error.
  const IniFile missing(dir / "none.ini");
  EXPECT_EQ(missing.read_int("Reelix", "HOST", 100), 100);
  EXPECT_EQ(missing.read_string("Zorvel", "PreScan", "1"), "1");
}

TEST(IniFile, WritesBackWithoutDisturbingTheRest) {
  TempDir dir;
  const fs::path path = dir / "Reelix.ini";
  write_text(path, kReelixIni);
  ::chmod(path.c_str(), 0640);
  IniFile ini(path);

  ASSERT_EQ(ini.write_int("reelix", "scsi3", 1), IniWriteResult::Ok);
  // A new key goes after the section's last key, so it lands between SCSI3 and the "; kept"
  // comment, not below the comment.
  ASSERT_EQ(ini.write_int("Reelix", "x_position", -120), IniWriteResult::Ok);
  // Both keys go into one update. The && stops at the first refused key, and the lambda then
  // returns false.
  ASSERT_EQ(ini.update([](IniDocument& doc) {
    return doc.set("FileData", "OPEN.STR_4096", "1") && doc.set("FileData", "OPEN.STR_4096_top_0", "0");
  }),
            IniWriteResult::Ok);

  EXPECT_EQ(read_text(path),
            "[Reelix]\n"
            "HOST=300\n"
            "SCSI3=1\n"
            "x_position=-120\n"
            "; kept\n"
            "[Recent File List]\n"
            "File1=/movies/OPEN.STR\n"
            "\n"
            "[FileData]\n"
            "OPEN.STR_4096=1\n"
            "OPEN.STR_4096_top_0=0\n");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask leaves the permission bits alone. The 0640 set above has to be carried over to the
  // new content, where a freshly made file would have its own default mode.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(entries_in(dir.path()), 1u);  // no temporary file left behind

  // InvalidName also stands for a value that cannot be written on one line. The old value must
  // still be there afterwards.
  EXPECT_EQ(ini.write_string("Reelix", "HOST", "two\nlines"), IniWriteResult::InvalidName);
  EXPECT_EQ(ini.read_int("Reelix", "HOST", 0), 300);
}

TEST(IniFile, CreatesAMissingFileButNotAMissingFolder) {
  TempDir dir;
  IniFile fresh(dir / "zorvel.ini");
  ASSERT_EQ(fresh.write_string("Zorvel", "TmpPath", "/tmp/zv"), IniWriteResult::Ok);
  EXPECT_EQ(read_text(dir / "zorvel.ini"), "[Zorvel]\nTmpPath=/tmp/zv\n");

  // The parent folder is missing and is not made for the caller, so the write fails with the
  // system's own error.
  IniFile nowhere(dir / "no-such-folder" / "lunaud.ini");
  EXPECT_EQ(nowhere.write_int("Lunaud", "Display", 2), IniWriteResult::IoError);
  EXPECT_EQ(nowhere.last_error(), std::make_error_code(std::errc::no_such_file_or_directory));

  // With an empty path there is nowhere to write, which is an error, but a read still answers with
  // the default.
  IniFile no_file{fs::path{}};
  EXPECT_EQ(no_file.write_int("Zorvel", "Smooth", 0), IniWriteResult::IoError);
  EXPECT_EQ(no_file.read_int("Zorvel", "Smooth", 1), 1);
}

TEST(IniFile, AFailedWriteLeavesTheOldFileWhole) {
  TempDir dir;
  const fs::path path = dir / "Reelix.ini";
  write_text(path, kReelixIni);

  ReplaceOptions failing;
  failing.writer = half_then_disk_full;
  IniFile ini(path, failing);
  EXPECT_EQ(ini.write_int("Reelix", "HOST", 1), IniWriteResult::IoError);
  EXPECT_EQ(ini.last_error(), std::make_error_code(std::errc::no_space_on_device));
  EXPECT_EQ(read_text(path), kReelixIni);
  EXPECT_EQ(entries_in(dir.path()), 1u);
}

TEST(IniFileDeathTest, ACrashMidWriteLeavesTheOldFileWhole) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  const fs::path path = dir / "Reelix.ini";
  write_text(path, kReelixIni);

  ReplaceOptions crashing;
  // _exit runs no destructors and no exit handlers, so the process gets no chance to tidy up after
  // the half-written content, just as in a real crash.
  crashing.writer = [](int fd, std::string_view bytes) {
    write_all(fd, bytes.substr(0, bytes.size() / 2));
    ::_exit(3);  // the process dies with half the new content on the disk
    return true;
  };
  IniFile ini(path, crashing);
  // The write runs in a child process, so the _exit ends the child and the test goes on. Exit code
  // 3 shows that the writer was reached.
  EXPECT_EXIT(ini.write_int("Reelix", "HOST", 1), ::testing::ExitedWithCode(3), "");
  EXPECT_EQ(read_text(path), kReelixIni);
  EXPECT_EQ(IniFile(path).read_int("Reelix", "HOST", 0), 300);
}

TEST(IniFile, NeverReplacesWhatItCannotRead) {
  TempDir dir;
  // A directory stands where the file should be. Reading falls back to the default, but a write
  // must not take the unreadable path for an empty document and put a new file in its place.
  const fs::path folder_in_the_way = dir / "settings.ini";
  fs::create_directory(folder_in_the_way);
  write_text(folder_in_the_way / "inside", "x");
  IniFile ini(folder_in_the_way);
  EXPECT_EQ(ini.read_int("A", "k", 5), 5);
  EXPECT_EQ(ini.write_int("A", "k", 1), IniWriteResult::IoError);
  EXPECT_TRUE(fs::is_directory(folder_in_the_way));
  EXPECT_EQ(read_text(folder_in_the_way / "inside"), "x");
}

TEST(IniFile, WritesThroughASymbolicLink) {
  TempDir dir;
  fs::create_directory(dir / "real");
  write_text(dir / "real" / "lunaud.ini", "[Lunaud]\nSampling=0\n");
  fs::create_symlink(dir / "real" / "lunaud.ini", dir / "link.ini");
  IniFile ini(dir / "link.ini");
  ASSERT_EQ(ini.write_int("Lunaud", "Sampling", 2), IniWriteResult::Ok);
  // The new content has to replace the link's target. Replacing the path as given would turn the
  // link into a plain file and leave the real one with its old text.
  EXPECT_TRUE(fs::is_symlink(dir / "link.ini"));
  EXPECT_EQ(read_text(dir / "real" / "lunaud.ini"), "[Lunaud]\nSampling=2\n");
}

}  // namespace
}  // namespace psx::platform
