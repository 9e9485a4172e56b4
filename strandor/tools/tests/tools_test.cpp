// The three tools run as the launcher runs them, on files and disc images made with
// psxmedia author; the drive table comes from PSXMEDIA_DRIVES.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/tests/psxmedia_runner.h"

namespace {

namespace fs = std::filesystem;

// A status of -1 means there was no normal exit: the pipe could not be opened, or the program was
// ended by a signal.
struct ToolRun {
  int status = -1;
  std::string output;
};

// Wraps a text in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
  std::string q(1, '\'');
  for (const char c : s) {
    if (c == '\'')
      q.append("'\\''");
    else
      q.push_back(c);
  }
  q.push_back('\'');
  return q;
}

// Runs through the shell, with the program and each argument quoted so that spaces and backslashes
// arrive unchanged. Standard error is merged into standard output, so one string holds both the
// messages and the errors.
ToolRun run(const std::string& program, const std::vector<std::string>& args) {
  std::string command = quoted(program);
  for (const std::string& a : args) {
    command.push_back(' ');
    command.append(quoted(a));
  }
  command += " 2>&1";
  ToolRun r;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  // Reads to the end of the output before pclose, so a program that writes more than the pipe
  // holds is neither blocked nor cut off.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.output.append(buffer, n);
  const int raw = ::pclose(pipe);
  // pclose gives a wait status, not an exit code; the code is only valid after a normal exit.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

// The name is appended directly, so TOOL_FOLDER has to end in a separator.
ToolRun tool(const char* name, const std::vector<std::string>& args) {
  return run(std::string(TOOL_FOLDER) + name, args);
}

using psx::testsupport::read_text;

// The movie, the three-channel sound file and the disc image holding both are made once and shared
// by all the tests, so a test must leave them unchanged and write its results under other names.
// The disc becomes drive D through the environment, which the tools inherit.
class ToolsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The folder lives behind a static pointer because the suite's set-up creates it and its
    // tear-down deletes it; the process id keeps parallel runs apart.
    dir = new fs::path(fs::temp_directory_path() / ("strandor_tools_" + std::to_string(::getpid())));
    fs::create_directories(*dir);
    const fs::path d = *dir;
    ASSERT_EQ(run(PSXMEDIA_PATH,
                  {"author", "movie", (d / "A.STR").string(), "--size", "160x112", "--frames", "20"})
                  .status,
              0);
    ASSERT_EQ(run(PSXMEDIA_PATH,
                  {"author", "xa", (d / "B.XA").string(), "--channels", "3", "--seconds", "1", "--mono"})
                  .status,
              0);
    ASSERT_EQ(run(PSXMEDIA_PATH,
                  {"author", "disc", (d / "disc.cue").string(), "--add",
                   "/MOVIE/A.STR=" + (d / "A.STR").string(), "--add", "/SOUND/B.XA=" + (d / "B.XA").string()})
                  .status,
              0);
    ::setenv("PSXMEDIA_DRIVES", ("D=" + (d / "disc.cue").string()).c_str(), 1);
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir);
    delete dir;
  }
  static fs::path* dir;
};
fs::path* ToolsTest::dir = nullptr;

TEST_F(ToolsTest, SevrinCopiesADiscFileAsExtractDoes) {
  // The spaces in the folder and file names check that the output path survives as one argument.
  const fs::path out = *dir / "out dir" / "copy of A.STR";
  fs::create_directories(out.parent_path());
  const ToolRun r = tool("sevrin", {"D:\\MOVIE\\A.STR", out.string()});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("written to " + out.string()), std::string::npos) << r.output;
  const fs::path reference = *dir / "extract.str";
  ASSERT_EQ(run(PSXMEDIA_PATH,
                {"extract", "--disc", (*dir / "disc.cue").string(), "/MOVIE/A.STR", reference.string()})
                .status,
            0);
  // Both files come from the same disc file, so they must match byte for byte, header included.
  EXPECT_EQ(read_text(out), read_text(reference));
  EXPECT_GT(fs::file_size(out), 44u);

  // A stream file in another sector form comes out as RIFF/CDXA too.
  const fs::path raw = *dir / "raw.str";
  ASSERT_EQ(run(PSXMEDIA_PATH, {"author", "xa", raw.string(), "--form", "raw2352", "--seconds", "1"}).status,
            0);
  ASSERT_EQ(tool("sevrin", {raw.string(), (*dir / "riff.str").string()}).status, 0);
  // In a RIFF file bytes 0 to 3 are the tag, 4 to 7 the size and 8 to 11 the form type, which is
  // read here.
  EXPECT_EQ(read_text(*dir / "riff.str").substr(8, 4), "CDXA");
}

TEST_F(ToolsTest, SevrinRefusesToWriteOverItsSource) {
  const std::string before = read_text(*dir / "B.XA");
  // The extra "." makes the two paths differ as text while naming one file, so comparing strings
  // would not be enough to notice it.
  const ToolRun r = tool("sevrin", {(*dir / "B.XA").string(), (*dir / "." / "B.XA").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("is the source itself"), std::string::npos) << r.output;
  // The refusal must come before the output is opened; opening it for writing would already have
  // emptied the source.
  EXPECT_EQ(read_text(*dir / "B.XA"), before);
}

TEST_F(ToolsTest, BadInputGivesOneLineAndStatusOne) {
  struct Case {
    const char* tool;
    std::vector<std::string> args;
    const char* says;
  };
  const std::string out = (*dir / "x.txt").string();
  // The cases cover a wrong argument count, a missing source, an unknown drive, a file absent from
  // the disc, an output folder that does not exist and a malformed drive.
  const Case cases[] = {
      {"sevrin", {"only-one"}, "give SOURCE and OUTPUT"},
      {"sevrin", {(*dir / "missing.str").string(), out}, "missing.str"},
      {"sevrin", {"E:\\MOVIE\\A.STR", out}, "E: is not a drive of the drive table"},
      {"sevrin", {"D:\\MOVIE\\NONE.STR", out}, "no such file on the disc"},
      {"sevrinf",
       {(*dir / "A.STR").string(), (*dir / "no" / "dir" / "x.txt").string()},
       "cannot write the list"},
      {"dormaf", {"DD", out}, "a drive is one letter"},
      {"dormaf", {"Q", out}, "Q: is not a drive of the drive table"},
  };
  for (const Case& c : cases) {
    const ToolRun r = tool(c.tool, c.args);
    EXPECT_EQ(r.status, 1) << c.tool << " " << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.tool << " " << r.output;
    // Since both output streams are captured, one newline means the error is the only thing
    // printed.
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
  }
  for (const char* name : {"sevrin", "sevrinf", "dormaf"}) {
    const ToolRun help = tool(name, {"--help"});
    EXPECT_EQ(help.status, 0) << name;
    // A result of 0 from rfind with start 0 means that the text begins with the usage line.
    EXPECT_EQ(help.output.rfind(std::string("usage: ") + name, 0), 0u) << help.output;
  }
}

TEST_F(ToolsTest, SevrinfListsTheMovieAndItsSoundOrTheChannels) {
  const fs::path movie_list = *dir / "movie.txt";
  ASSERT_EQ(tool("sevrinf", {(*dir / "A.STR").string(), movie_list.string()}).status, 0);
  const std::string movie = read_text(movie_list);
  // The movie's sectors 1-199 and the sound's 0-192 overlap because the two are interleaved in one
  // file; each range runs from the first to the last sector of its own kind.
  EXPECT_NE(movie.find("movie  sectors 1-199  file 1 channel 1"), std::string::npos) << movie;
  EXPECT_NE(movie.find("160x112  20 frames"), std::string::npos) << movie;
  EXPECT_NE(movie.find("sound  sectors 0-192  file 1 channel 1  37800 Hz stereo 4-bit"), std::string::npos)
      << movie;

  const fs::path sound_list = *dir / "sound.txt";
  // The path uses forward slashes, which open_source accepts as well as backslashes. The three
  // authored channels must count as three streams.
  const ToolRun r = tool("sevrinf", {"D:/SOUND/B.XA", sound_list.string()});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("3 streams found"), std::string::npos) << r.output;
  const std::string sound = read_text(sound_list);
  for (const char* channel :
       {"channel 1  37800 Hz mono", "channel 2  37800 Hz mono", "channel 3  37800 Hz mono"})
    EXPECT_NE(sound.find(channel), std::string::npos) << sound;
  EXPECT_EQ(sound.find("movie"), std::string::npos) << sound;
}

TEST_F(ToolsTest, DormafListsEveryXaFileOfTheDisc) {
  const fs::path list = *dir / "disc.txt";
  // The lower-case letter is deliberate: the summary must still name drive D.
  const ToolRun r = tool("dormaf", {"d", list.string()});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("in 2 XA files of drive D:"), std::string::npos) << r.output;
  const std::string text = read_text(list);
  const auto movie = text.find("/MOVIE/A.STR");
  const auto sound = text.find("/SOUND/B.XA");
  ASSERT_NE(movie, std::string::npos) << text;
  ASSERT_NE(sound, std::string::npos) << text;
  // Searching from the position of the file's name makes sure the details come after its heading,
  // not from text before it.
  EXPECT_NE(text.find("160x112", movie), std::string::npos) << text;
  EXPECT_NE(text.find("channel 3  37800 Hz mono", sound), std::string::npos) << text;
}

}  // namespace
