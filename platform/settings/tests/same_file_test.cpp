/*
 * Checks both ways a path can count as an input: by naming the same file as one in the list, and
 * by being open in this process. The files are tiny and made fresh in a temporary folder, so
 * device and inode decide the outcome and not the content.
 */
#include "platform/settings/same_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testsupport/temp_dir.h"

namespace psx::platform {
namespace {

TEST(SameFile, ByDeviceAndInodeWithLinksFollowed) {
  const testsupport::TempDir dir("psx_same_file");
  { std::ofstream(dir / "a") << "a"; }
  { std::ofstream(dir / "b") << "a"; }  // equal bytes, another file
  std::filesystem::create_symlink(dir / "a", dir / "link");
  std::filesystem::create_hard_link(dir / "a", dir / "hard");
  std::filesystem::create_directory(dir / "sub");
  struct Case {
    std::filesystem::path other;
    bool same;
  };
  for (const Case& c : {Case{dir / "a", true}, Case{dir / "sub/../a", true}, Case{dir / "link", true},
                        Case{dir / "hard", true}, Case{dir / "b", false}, Case{dir / "missing", false}})
    EXPECT_EQ(same_file(dir / "a", c.other), c.same) << c.other;
}

TEST(SameFile, AnInputIsNamedOrHeldOpen) {
  const testsupport::TempDir dir("psx_same_file");
  { std::ofstream(dir / "a") << "a"; }
  { std::ofstream(dir / "held") << "h"; }
  { std::ofstream(dir / "other") << "o"; }
  std::filesystem::create_symlink(dir / "held", dir / "link");
  EXPECT_TRUE(is_input(dir / "a", {dir / "b", dir / "a"}));
  // A missing path has no inode to compare, so even the same name on both sides is no match.
  EXPECT_FALSE(is_input(dir / "missing", {dir / "missing"}));
  EXPECT_FALSE(is_input(dir / "link", {dir / "a"}));
  // The same call gives false before this stream opens and true after it. The output is named
  // through a link, so the descriptor is matched by inode and not by name.
  std::ifstream reading(dir / "held");
  EXPECT_TRUE(is_input(dir / "link", {dir / "a"}));
  EXPECT_FALSE(is_input(dir / "other", {dir / "a"}));
  EXPECT_FALSE(is_input("/dev/null", {}));
}

}  // namespace
}  // namespace psx::platform
