/*
 * Checks the launch rules on plain strings, with no window or process involved. The first two
 * tests walk tables of cases and attach the input to each failure, so a broken row can be told
 * from its neighbours. The last one compares whole launches, program and arguments together.
 */
#include <gtest/gtest.h>

#include "strandor/launch.h"

namespace psx::strandor {
namespace {

TEST(SplitPath, DriveDirectoryBaseAndExtension) {
  struct Case {
    const char* path;
    PathParts parts;
  };
  // The rows cover the edges of the split: only the last dot starts the extension ("a.b.str" gives
  // "a.b" and ".str"), a trailing separator leaves no name, and a leading dot leaves an empty
  // base.
  const Case cases[] = {
      {"D:\\MOVIE\\A.STR", {"D:", "\\MOVIE\\", "A", ".STR"}},
      {"/home/u/a.b.str", {"", "/home/u/", "a.b", ".str"}},
      {"C:\\OUT\\", {"C:", "\\OUT\\", "", ""}},
      {"Q:", {"Q:", "", "", ""}},
      {"name", {"", "", "name", ""}},
      {".hidden", {"", "", "", ".hidden"}},
  };
  for (const Case& c : cases) {
    const PathParts p = split_path(c.path);
    EXPECT_EQ(p.drive, c.parts.drive) << c.path;
    EXPECT_EQ(p.directory, c.parts.directory) << c.path;
    EXPECT_EQ(p.base, c.parts.base) << c.path;
    EXPECT_EQ(p.extension, c.parts.extension) << c.path;
  }
}

TEST(PlanLaunch, RefusesMissingNamesInTheOrderTheyAreChecked) {
  struct Case {
    Mode mode;
    const char* source;
    const char* output;
    const char* message;
  };
  // Where both names are missing, the expected message shows which check runs first. "Q" lacks the
  // colon and ":Q" has it in the wrong place, so neither counts as a drive.
  const Case cases[] = {
      {Mode::Sevrin, "D:\\MOVIE\\", "C:\\OUT\\A.STR", kNoSourceMessage},
      {Mode::Sevrinf, "", "", kNoSourceMessage},
      {Mode::Sevrin, "A.STR", "C:\\OUT\\", kNoOutputMessage},
      {Mode::Dormaf, "", "C:\\OUT\\", kNoOutputMessage},  // the output is checked first here
      {Mode::Dormaf, "", "C:\\OUT\\A.TXT", kNoDriveMessage},
      {Mode::Dormaf, "Q", "C:\\OUT\\A.TXT", kNoDriveMessage},
      {Mode::Dormaf, ":Q", "C:\\OUT\\A.TXT", kNoDriveMessage},
  };
  for (const Case& c : cases) {
    const auto plan = plan_launch(c.mode, c.source, c.output, "/bin/");
    // ASSERT rather than EXPECT: std::get on the next line would throw if the plan were a Launch.
    ASSERT_TRUE(std::holds_alternative<Refusal>(plan)) << c.source << " " << c.output;
    EXPECT_EQ(std::get<Refusal>(plan).message, c.message) << c.source << " " << c.output;
  }
}

TEST(PlanLaunch, PassesTheTextsAsTheyStandAndOnlyTheDriveLetterToDormaf) {
  const auto sevrin =
      std::get<Launch>(plan_launch(Mode::Sevrin, "D:\\MOVIE\\A.STR", "C:\\OUT\\A.STR", "/t/"));
  EXPECT_EQ(sevrin.program, "/t/sevrin");
  EXPECT_EQ(sevrin.arguments, (std::vector<std::string>{"D:\\MOVIE\\A.STR", "C:\\OUT\\A.STR"}));
  // The leading and inner spaces have to survive, since nothing trims or quotes the text.
  const auto sevrinf = std::get<Launch>(plan_launch(Mode::Sevrinf, " a b.str", "o", "/t/"));
  EXPECT_EQ(sevrinf.program, "/t/sevrinf");
  EXPECT_EQ(sevrinf.arguments, (std::vector<std::string>{" a b.str", "o"}));
  const auto dormaf = std::get<Launch>(plan_launch(Mode::Dormaf, "Q:\\MOVIE", "C:\\OUT\\LIST.TXT", "/t/"));
  EXPECT_EQ(dormaf.program, "/t/dormaf");
  EXPECT_EQ(dormaf.arguments, (std::vector<std::string>{"Q", "C:\\OUT\\LIST.TXT"}));
}

}  // namespace
}  // namespace psx::strandor
