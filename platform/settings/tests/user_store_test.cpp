/*
 * Exercises UserStore from outside: typed values are written and read back, and some tests look at
 * the file on disk or plant damaged text in it. The results matter as much as the values, since
 * callers have to tell Missing, WrongType, InvalidName and IoError apart. Later tests cover file
 * modes, failed writes, two stores writing at once and the choice of the default folder. That last
 * test changes the process environment and puts it back.
 */
#include "platform/settings/user_store.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/temp_dir.h"

namespace psx::platform {
namespace {

namespace fs = std::filesystem;
using testsupport::read_text;
using testsupport::TempDir;
using testsupport::write_text;

constexpr const char* kKey = "Software\\Maker\\Vidmora\\Settings";

TEST(UserStore, RoundTripsEveryType) {
  TempDir dir;
  UserStore store(dir / "psxmedia");

  // The cast turns -1000 into 0xFFFFFC18. Casting the value that was read back to a signed type,
  // below, must give -1000 again, so a signed setting survives in an unsigned field.
  for (const std::uint32_t v : {0u, 1u, 0xFFFFFFFFu, static_cast<std::uint32_t>(-1000)}) {
    ASSERT_EQ(store.write_dword(kKey, "X4", v), StoreResult::Ok);
    const auto back = store.read_dword(kKey, "X4");
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value, v);
  }
  EXPECT_EQ(static_cast<std::int32_t>(store.read_dword(kKey, "X4").value), -1000);

  // These are the strings the line format would spoil if stored raw: blanks at the ends, quotes,
  // backslashes, line breaks and a NUL. The length of 10 keeps the NUL and the text after it,
  // where the plain constructor would stop at "nul".
  const std::string texts[] = {"",
                               "/home/me/movies",
                               "  blanks at both ends  ",
                               "quote \" and \\ back",
                               "line\nbreak\tand\rreturn",
                               std::string("nul\0inside", 10),
                               "\xE5\xA4\x89\xE6\x8F\x9B",  // UTF-8 text passes through
                               "trailing backslash\\"};
  for (const std::string& text : texts) {
    ASSERT_EQ(store.write_string(kKey, "LoadDir", text), StoreResult::Ok);
    const auto back = store.read_string(kKey, "LoadDir");
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value, text);
  }

  std::vector<std::uint8_t> option(44);
  // The 44 bytes run from 250 to 255 and then from 0 to 37. The empty vector in the loop below
  // must read back as Ok with no bytes, not as Missing.
  std::iota(option.begin(), option.end(), std::uint8_t{250});  // wraps through 0xFF and 0x00
  for (const auto& bytes : {option, std::vector<std::uint8_t>{}}) {
    ASSERT_EQ(store.write_binary(kKey, "AVIOption", bytes), StoreResult::Ok);
    const auto back = store.read_binary(kKey, "AVIOption");
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value, bytes);
  }

  // Another object on the same folder (the next run of the program) sees the same values.
  const UserStore later(dir / "psxmedia");
  // The names are in another case than when they were written, and the values are the last ones
  // the loops above stored, since each write replaced the one before.
  EXPECT_EQ(later.read_dword(kKey, "x4").value, static_cast<std::uint32_t>(-1000));
  EXPECT_EQ(later.read_string(kKey, "loaddir").value, "trailing backslash\\");
}

TEST(UserStore, TellsMissingFromWrongType) {
  TempDir dir;
  UserStore store(dir.path());
  // A store without a file answers Missing and not IoError, so a first run looks like a value that
  // was not set.
  EXPECT_EQ(store.read_dword(kKey, "Mode").result, StoreResult::Missing);  // no file yet

  ASSERT_EQ(store.write_dword(kKey, "Mode", 3), StoreResult::Ok);
  ASSERT_EQ(store.write_string(kKey, "SaveDir", "/out"), StoreResult::Ok);
  ASSERT_EQ(store.write_binary(kKey, "AVIOption", std::vector<std::uint8_t>{1, 2}), StoreResult::Ok);

  EXPECT_EQ(store.read_dword(kKey, "Gammaval").result, StoreResult::Missing);
  EXPECT_EQ(store.read_dword("Software\\Other", "Mode").result, StoreResult::Missing);

  // From here the name exists but holds another type. WrongType tells the caller so, where Missing
  // would hide it.
  EXPECT_EQ(store.read_string(kKey, "Mode").result, StoreResult::WrongType);
  EXPECT_EQ(store.read_binary(kKey, "Mode").result, StoreResult::WrongType);
  EXPECT_EQ(store.read_dword(kKey, "SaveDir").result, StoreResult::WrongType);
  EXPECT_EQ(store.read_binary(kKey, "SaveDir").result, StoreResult::WrongType);
  EXPECT_EQ(store.read_dword(kKey, "AVIOption").result, StoreResult::WrongType);
  EXPECT_EQ(store.read_string(kKey, "AVIOption").result, StoreResult::WrongType);

  // A write of another type replaces the value.
  ASSERT_EQ(store.write_string(kKey, "Mode", "0"), StoreResult::Ok);
  EXPECT_EQ(store.read_dword(kKey, "Mode").result, StoreResult::WrongType);
  EXPECT_EQ(store.read_string(kKey, "Mode").value, "0");
}

TEST(UserStore, DamagedTextReadsAsWrongType) {
  TempDir dir;
  // Each bad line breaks one rule: two digits in place of eight, a letter that is not hex, an odd
  // number of digits, no closing quote, an unknown escape, an escape with one digit, and a bare
  // quote inside the text. The last line is valid, with upper-case digits that the store itself
  // does not write, and 0x2A is 42.
  write_text(dir / "user-store.ini",
             "[Software\\V]\n"
             "short=dword:12\n"
             "nothex=dword:0000000g\n"
             "odd=hex:abc\n"
             "unclosed=sz:\"abc\n"
             "badescape=sz:\"a\\qb\"\n"
             "cutescape=sz:\"a\\x4\"\n"
             "inner=sz:\"a\"b\"\n"
             "fine=dword:0000002A\n");
  const UserStore store(dir.path());
  // The path uses '/' although the section in the file is spelled with '\'; both separators lead
  // to the same section.
  for (const char* name : {"short", "nothex"}) {
    EXPECT_EQ(store.read_dword("Software/V", name).result, StoreResult::WrongType) << name;
  }
  EXPECT_EQ(store.read_binary("Software/V", "odd").result, StoreResult::WrongType);
  for (const char* name : {"unclosed", "badescape", "cutescape", "inner"}) {
    EXPECT_EQ(store.read_string("Software/V", name).result, StoreResult::WrongType) << name;
  }
  EXPECT_EQ(store.read_dword("Software/V", "fine").value, 42u);
}

TEST(UserStore, KeyPathsStayInsideTheStore) {
  TempDir dir;
  const fs::path folder = dir / "store";
  UserStore store(folder);

  // Both separators, any case, stray separators: one key.
  ASSERT_EQ(store.write_dword("Software/Maker//Vidmora/", "PCM", 1), StoreResult::Ok);
  EXPECT_EQ(store.read_dword("\\SOFTWARE\\maker\\vidmora", "pcm").value, 1u);

  // The first three hold no component at all. The next ones have "." or ".." as a whole component,
  // and the last two contain control characters. Reads and writes must refuse them alike.
  const char* refused[] = {"",    "\\",      "//",   "..",       "Software\\..\\..\\etc",
                           "./x", "a\\.\\b", "a\nb", "tab\there"};
  for (const char* path : refused) {
    EXPECT_EQ(store.write_dword(path, "v", 1), StoreResult::InvalidName) << path;
    EXPECT_EQ(store.read_dword(path, "v").result, StoreResult::InvalidName) << path;
  }
  for (const char* name : {"", "a=b", "[v", "two\nlines", " padded"}) {
    EXPECT_EQ(store.write_string("Software", name, "x"), StoreResult::InvalidName) << name;
  }
  // Dots inside a name are ordinary characters.
  EXPECT_EQ(store.write_dword("Software\\..hidden\\v1.2", "v", 2), StoreResult::Ok);

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  // Key paths become section names and not file names, so however many keys are written, the
  // folder holds the data file and the lock file.
  EXPECT_EQ(names, (std::vector<std::string>{"user-store.ini", "user-store.lock"}));
  // The store folder is the one entry in its parent, so none of the refused paths made anything
  // outside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(UserStore, CreatesAPrivateFolderAndFile) {
  TempDir dir;
  const fs::path folder = dir / "config" / "psxmedia";
  UserStore store(folder);
  EXPECT_FALSE(fs::exists(folder));  // nothing is made until something is written
  ASSERT_EQ(store.write_dword(kKey, "Ask", 0), StoreResult::Ok);
  struct stat info {};
  // The folder is open to its owner alone (0700) and so is the file (0600). The mask drops the
  // file type bits that stat reports in the same field.
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((folder / "user-store.ini").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(read_text(folder / "user-store.ini"),
            "[Software\\Maker\\Vidmora\\Settings]\nAsk=dword:00000000\n");
}

TEST(UserStore, AFailedWriteKeepsTheOldValue) {
  TempDir dir;
  ASSERT_EQ(UserStore(dir.path()).write_dword(kKey, "Gammaval", 100), StoreResult::Ok);
  const std::string before = read_text(dir / "user-store.ini");

  // The writer puts out three bytes and then reports failure. Reads do not go through it, so the
  // same object can show that the old value is still there.
  UserStore failing(dir.path(), [](int fd, std::string_view bytes) {
    write_all(fd, bytes.substr(0, 3));
    errno = EIO;
    return false;
  });
  EXPECT_EQ(failing.write_dword(kKey, "Gammaval", 150), StoreResult::IoError);
  EXPECT_EQ(failing.read_dword(kKey, "Gammaval").value, 100u);
  EXPECT_EQ(read_text(dir / "user-store.ini"), before);

  // A store with no folder reports IoError for reads too, so that it is not mistaken for a store
  // that is merely empty.
  UserStore unplaced{fs::path{}};
  EXPECT_EQ(unplaced.write_dword(kKey, "Gammaval", 1), StoreResult::IoError);
  EXPECT_EQ(unplaced.read_dword(kKey, "Gammaval").result, StoreResult::IoError);
}

TEST(UserStore, WritersOnTwoStoresLoseNothing) {
  TempDir dir;
  constexpr int kEach = 40;
  // Both threads rewrite the same file. Without the lock, both could read the same old text, and
  // the later replacement would drop the key the other had just added. The 80 values checked below
  // would then have gaps.
  auto writer = [&](const char* prefix) {
    UserStore store(dir.path());  // its own object, as a second program would have
    for (int i = 0; i < kEach; ++i) {
      ASSERT_EQ(store.write_dword(kKey, prefix + std::to_string(i), static_cast<std::uint32_t>(i)),
                StoreResult::Ok);
    }
  };
  std::thread a(writer, "a");
  std::thread b(writer, "b");
  a.join();
  b.join();
  const UserStore store(dir.path());
  for (const char* prefix : {"a", "b"}) {
    for (int i = 0; i < kEach; ++i) {
      const auto back = store.read_dword(kKey, prefix + std::to_string(i));
      EXPECT_TRUE(back.ok()) << prefix << i;
      EXPECT_EQ(back.value, static_cast<std::uint32_t>(i));
    }
  }
}

TEST(UserStore, DefaultFolderFollowsTheBaseDirectoryRules) {
  // The values are copied into strings because a later setenv or unsetenv may invalidate what
  // getenv returned. After that the old pointers serve just to tell whether the variable was set.
  const char* old_config = std::getenv("XDG_CONFIG_HOME");
  const char* old_home = std::getenv("HOME");
  const std::string saved_config = old_config ? old_config : "";
  const std::string saved_home = old_home ? old_home : "";

  ::setenv("HOME", "/home/someone", 1);
  ::setenv("XDG_CONFIG_HOME", "/xdg/conf", 1);
  EXPECT_EQ(UserStore::default_folder(), fs::path("/xdg/conf/psxmedia"));
  ::setenv("XDG_CONFIG_HOME", "relative/conf", 1);  // not absolute: ignored
  EXPECT_EQ(UserStore::default_folder(), fs::path("/home/someone/.config/psxmedia"));
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(UserStore::default_folder(), fs::path("/home/someone/.config/psxmedia"));

  // A variable that was not set is removed again, not left as an empty string, so later tests in
  // this process see the environment as it was.
  old_config ? ::setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
  old_home ? ::setenv("HOME", saved_home.c_str(), 1) : ::unsetenv("HOME");
}

}  // namespace
}  // namespace psx::platform
