// psxmedia channels and xaplay on files the binary authors itself; xaplay plays through
// SDL's dummy driver in real time, so the sound files stay short.
#include <algorithm>
#include <fstream>

#include "cli/tests/psxmedia_runner.h"

namespace {

using psx::cli::testing::Result;
using LunaudCli = psx::cli::testing::PsxmediaTest;

// Authoring four channels from number 2 gives 2, 3, 4 and 5, the list the scan must print. Reading
// the same file through a disc image must then give the same text, which works because the output
// names no file.
TEST_F(LunaudCli, ChannelsListsTheScanOfFilesAndDiscFiles) {
  const std::string xa = path("four.xa");
  ASSERT_EQ(
      run("author xa " + xa + " --channels 4 --first-channel 2 --audio 37800 --stereo --seconds 1").status,
      0);
  Result r = run("channels " + xa);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "channels: 2 3 4 5\ninterleave: 8\nformat: 37800 Hz stereo\n");

  ASSERT_EQ(run("author disc " + path("game.cue") + " --add /SOUND/FOUR.XA=" + xa).status, 0);
  Result disc = run("channels --disc " + path("game.cue") + " /SOUND/FOUR.XA");
  ASSERT_EQ(disc.status, 0) << disc.err;
  EXPECT_EQ(disc.out, r.out);
}

TEST_F(LunaudCli, XaplayPlaysOneChannelAndPrintsTheTime) {
  const std::string xa = path("two.xa");
  ASSERT_EQ(
      run("author xa " + xa + " --channels 2 --first-channel 0 --audio 18900 --mono --seconds 1").status, 0);
  Result r = run("xaplay " + xa + " --channel 1 --rate 37800");
  ASSERT_EQ(r.status, 0) << r.err;
  // 1 s at 18900 Hz is 5 mono sectors of 4032 samples; forced to 37800 Hz it plays in half.
  EXPECT_EQ(r.out.rfind(xa + ": channel 1 of 0 1, interleave 32, 37800 Hz mono\n", 0), 0u) << r.out;
  // Five sectors hold 5 x 4032 = 20160 samples, which last 0.53 s at 37800 Hz, so the time in
  // whole seconds stays at 00:00.
  EXPECT_NE(r.out.find("\n00:00\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("5 audio sectors played\n"), std::string::npos) << r.out;
}

TEST_F(LunaudCli, BadInputGivesOneErrorLine) {
  const std::string xa = path("one.xa");
  ASSERT_EQ(run("author xa " + xa + " --channels 1 --first-channel 3 --seconds 1").status, 0);
  // The unnamed stream is destroyed at the end of the statement, so the text is on disk before
  // psxmedia opens the file.
  std::ofstream(path("text.xa")) << "not sectors at all, only a line of text to be refused\n";
  const std::string missing = path("none.xa");
  struct Case {
    std::string args;
    int status;
    std::string error;
  } cases[] = {
      {"channels " + missing, 1, "psxmedia: " + missing + ": No such file or directory"},
      {"xaplay " + missing, 1, "psxmedia: " + missing + ": No such file or directory"},
      {"channels " + path("text.xa"), 1, path("text.xa") + ": not a CD-XA sector stream"},
      {"xaplay " + xa + " --channel 9", 1, "no channel 9 (channels: 3)"},
      {"xaplay " + xa + " --rate 44100", 2, "--rate must be auto, 37800 or 18900"},
      {"channels", 2, "usage: psxmedia channels"},
  };
  // Status 1 stands for a file or channel that cannot be used, 2 for a command line that is wrong
  // in itself. The error text is searched for, not compared whole, so a row may give just the part
  // that matters.
  for (const auto& c : cases) {
    Result r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << c.args << ": " << r.err;
    // One newline means that the message is complete and that no second message or usage text
    // follows it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

}  // namespace
