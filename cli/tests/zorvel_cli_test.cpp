// Zorvel's faces of psxmedia: `index` through the binary, and the Zorvel variants of
// frames, audio and play called as the commands that wire them in call them.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "authoring/wav_file.h"
#include "cli/commands.h"
#include "cli/tests/psxmedia_runner.h"
#include "cli/zorvel_commands.h"
#include "platform/image/bmp.h"

namespace psx::cli {

namespace {

using testing::Result;
using ZorvelCli = testing::PsxmediaTest;

// Splits at each newline and leaves the newlines out. Text after the last newline is dropped:
// "a\nb\n" gives a and b, but "a\nb" gives only a. Empty lines are kept, so positions in the
// result match the output's lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    out.push_back(text.substr(start, end - start));
  return out;
}

// The first run has no OPEN.SIF to use and writes one beside the movie; the second must load it.
// The last row, compared between the runs and with the disc copy, shows that the index stays the
// same on all three ways.
TEST_F(ZorvelCli, IndexBuildsTheSifFileThenLoadsItAlsoForADiscFile) {
  const std::string movie = path("OPEN.STR");
  ASSERT_EQ(run("author movie " + movie + " --pattern --tone --seconds 1 --size 64x48 --fps 15").status, 0);
  Result built = run("index " + movie);
  ASSERT_EQ(built.status, 0) << built.err;
  const auto lines = lines_of(built.out);
  // Five heading lines and at least one frame row; the fixed positions read below depend on it.
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "OPEN.STR: RIFF/CDXA file, 64x48, stereo 37800 Hz");
  EXPECT_EQ(lines[1], "index built by the pre-scan, written to " + path("OPEN.SIF"));
  EXPECT_EQ(lines[2], "frames: 15");
  // A stereo sector at 37800 Hz holds 2016 samples for each channel, so one second needs 18.75
  // sectors, rounded up to 19.
  EXPECT_EQ(lines[3], "audio sectors: 19");
  EXPECT_EQ(lines[4], "frame\tsector");
  EXPECT_EQ(lines.size(), 5u + 15u);
  Result loaded = run("index " + movie);
  ASSERT_EQ(loaded.status, 0) << loaded.err;
  EXPECT_EQ(lines_of(loaded.out)[1], "index loaded from " + path("OPEN.SIF"));
  EXPECT_EQ(lines_of(loaded.out).back(), lines.back());

  // The same movie on a disc: a copy and its index land in the tmp folder.
  ASSERT_EQ(run("author disc " + path("game.cue") + " --add /MOVIE/OPEN.STR=" + movie).status, 0);
  std::filesystem::create_directories(path("tmp"));
  // The single quotes stop the shell from eating the backslashes. The drive letter and backslashes
  // must lead to the file that was put on the disc as /MOVIE/OPEN.STR.
  Result disc = run("index --disc " + path("game.cue") + " --tmp " + path("tmp") + " 'E:\\MOVIE\\OPEN.STR'");
  ASSERT_EQ(disc.status, 0) << disc.err;
  const auto disc_lines = lines_of(disc.out);
  EXPECT_EQ(disc_lines[0], "OPEN.STR: file on a CD-ROM, 64x48, stereo 37800 Hz");
  EXPECT_EQ(disc_lines[2], "sectors copied to " + path("tmp") + "/OPEN.STR");
  EXPECT_EQ(disc_lines.back(), lines.back());
  EXPECT_TRUE(std::filesystem::exists(path("tmp/OPEN.SIF")));
}

// The error output is compared whole, so any extra line or a missing final newline fails the test.
TEST_F(ZorvelCli, IndexReportsBadInputInTheCommandLinesWords) {
  Result missing = run("index " + path("none.str"));
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "psxmedia: " + path("none.str") + ": No such file or directory\n");
  std::ofstream(path("text.str")) << "no stream here at all, just words";
  Result text = run("index " + path("text.str"));
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.err, "psxmedia: " + path("text.str") +
                          ": not a CD-XA sector stream (neither RIFF/CDXA nor bare sectors)\n");
}

TEST_F(ZorvelCli, FramesAreWrittenAtTheShownSizeWithLineDoubling) {
  const std::string movie = path("wide.str");
  ASSERT_EQ(run("author movie " + movie + " --pattern --seconds 1 --size 320x128 --fps 5").status, 0);
  for (bool fast : {false, true}) {
    for (bool vzoom : {false, true}) {
      // Gives the four combinations folders of their own (outi, outiz, outf, outfz), so a picture
      // written by an earlier round cannot pass for one of this round.
      const std::string dir = path(std::string("out") + (fast ? "f" : "i") + (vzoom ? "z" : ""));
      ::testing::internal::CaptureStdout();
      FrameOutput output;
      output.dir = dir;
      output.format = PictureFormat::Bmp;
      // Called inside the test process, not through the binary, which is why standard output has
      // to be captured here.
      ASSERT_EQ(zorvel_frames(movie, output, fast, vzoom), 0);
      const std::string out = ::testing::internal::GetCapturedStdout();
      // Of the five frames the last is lost: its end comes after the end-of-file bit, which
      // the authored stream puts on its last audio sector.
      EXPECT_EQ(out.rfind(vzoom ? "4 frames (320x256, lines doubled)" : "4 frames (320x128)", 0), 0u) << out;
      platform::BmpPicture picture;
      // With four frames written, this is the last one, so its presence also shows that the file
      // numbers start at 1.
      ASSERT_EQ(platform::read_bmp(dir + "/frame_0004.bmp", picture), platform::BmpReadResult::Ok);
      EXPECT_EQ(picture.width, 320);
      EXPECT_EQ(picture.height, vzoom ? 256 : 128);
      if (vzoom) {
        // Rows 60 and 61 both come from picture row 30. The upper row must have an even number: 61
        // and 62 would come from two different picture rows.
        EXPECT_EQ(picture.pixel(100, 60), picture.pixel(100, 61));  // one picture row, twice
      }
    }
  }
}

TEST_F(ZorvelCli, AudioDecodesEveryAudioSectorInOrder) {
  const std::string movie = path("m.str");
  ASSERT_EQ(run("author movie " + movie +
                " --pattern --tone --seconds 1 --size 64x48 --fps 15 --audio 18900 --mono")
                .status,
            0);
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(zorvel_audio(movie, path("m.wav")), 0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  authoring::PcmAudio pcm;
  ASSERT_EQ(authoring::read_wav(path("m.wav"), pcm), authoring::WavError::None);
  EXPECT_EQ(pcm.sample_rate, 18900);
  EXPECT_EQ(pcm.channels, 1);
  // A mono sector decodes to 4032 samples, and whole sectors are written, so the sound is not cut
  // to the one second asked for.
  EXPECT_EQ(pcm.samples.size() % 4032, 0u);
  EXPECT_EQ(out, std::to_string(pcm.samples.size() / 4032) +
                     " audio sectors by Zorvel's decoder: " + std::to_string(pcm.samples.size()) +
                     " samples, mono 18900 Hz, written to " + path("m.wav") + "\n");
}

// Through the wave output (SDL's dummy driver plays in real time) and, with --mute, through
// a silent device; a second of sound either way.
TEST_F(ZorvelCli, PlayRunsTheEngineToTheEndAndCountsFrames) {
  const std::string movie = path("m.str");
  ASSERT_EQ(run("author movie " + movie + " --pattern --tone --seconds 1 --size 64x48 --fps 15").status, 0);
  for (bool mute : {false, true}) {
    std::vector<std::string> args = {movie, "--tmp", path("")};
    if (mute) args.push_back("--mute");
    std::vector<char*> argv;
    // Pointers are taken after the last push_back, since growing the vector may move the strings
    // and leave earlier pointers dangling. The list starts with the movie, with no program name
    // before it.
    for (auto& a : args) argv.push_back(a.data());
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(zorvel_play(static_cast<int>(argv.size()), argv.data()), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(out.rfind("playing m.str: 64x48, stereo 37800 Hz\n", 0), 0u) << out;
    unsigned shown = 0, dropped = 0, audio = 0;
    // Skips the first line, whose newline the check above has confirmed, and insists that all
    // three numbers were read before they are used.
    ASSERT_EQ(std::sscanf(out.c_str() + out.find('\n') + 1,
                          "m.str: %u frames shown, %u dropped, %u audio sectors", &shown, &dropped, &audio),
              3)
        << out;
    // How many frames are dropped depends on timing, so the test fixes only the sum.
    EXPECT_EQ(shown + dropped, 14u);  // the last frame ends after the end-of-file bit
    EXPECT_EQ(audio, 19u);
  }
}

}  // namespace
}  // namespace psx::cli
