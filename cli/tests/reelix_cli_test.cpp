// psxmedia play / scan / export / still, run as a user would.
#include <gtest/gtest.h>

#include <cstdio>

#include "authoring/movie_author.h"
#include "authoring/stream_writer.h"
#include "authoring/test_signals.h"
#include "cli/tests/psxmedia_runner.h"
#include "platform/image/bmp.h"

namespace psx::cli {
namespace {

using testing::Result;

// Authors a 64x48 movie in memory with a stereo tone as long as its pictures. The tone is given
// 37800 / 15 = 2520 samples a frame, so 20 frames ask for 50400; multiplying before dividing keeps
// this exact. The size in the options and the size drawn by the lambda must stay the same.
std::vector<RawSector> movie(int frames, authoring::AudioStart start) {
  authoring::MovieOptions o;
  o.stream.width = 64;
  o.stream.height = 48;
  o.stream.audio_start = start;
  o.frame_count = frames;
  const std::vector<authoring::PcmAudio> tone = {
      authoring::test_tone(37800, 2, static_cast<std::size_t>(frames * 37800 / 15))};
  return authoring::author_movie(
             o, [](int f) { return authoring::test_picture(64, 48, f); }, tone)
      .sectors;
}

// Returns what the command writes to standard output, read in pieces until fread gives nothing
// more. The command's exit status is dropped, and a failed popen gives an empty string, so callers
// see a failure just as unexpected text.
std::string command_output(const std::string& command) {
  std::string out;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

class ReelixCli : public testing::PsxmediaTest {
 protected:
  // Two movies back to back in one file: 20 and 15 frames.
  std::string two_movies() {
    // The two movies are authored separately and simply joined, one starting with sound and the
    // other with a picture, so a search for movies meets both kinds of beginning. The scan test
    // also relies on the name TWO.STR, which becomes part of a key in the ini file.
    auto sectors = movie(20, authoring::AudioStart::BeforeFirstPicture);
    const auto second = movie(15, authoring::AudioStart::AfterFirstPicture);
    sectors.insert(sectors.end(), second.begin(), second.end());
    const std::string p = path("TWO.STR");
    authoring::write_sector_file(p, sectors, SectorForm::Riff);
    return p;
  }
  // Keeps the settings in the test's own folder and lets a scan and a later play share them.
  std::string ini() const { return "--ini " + path("reelix.ini"); }
};

TEST_F(ReelixCli, ScanStoresTheMoviesAndPlayPlaysThemOneAfterAnother) {
  const std::string file = two_movies();
  // The play command runs twice with the same arguments, before and after the scan. The count
  // rises from 1 to 2 because of what the scan stored in the ini file in between.
  Result r = run("play --mute " + ini() + " " + file);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("1 movie(s) played"), std::string::npos) << r.out;  // not searched yet: one movie

  r = run("scan " + ini() + " " + file);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("movie 1: sectors 1 to 200"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("movie 2: sectors 200 to"), std::string::npos) << r.out;
  const std::string stored = testsupport::read_text(path("reelix.ini"));
  EXPECT_NE(stored.find("[FileData]"), std::string::npos);
  // The key joins the file's name and its size in bytes, and the value is the number of movies
  // found. The size is taken from the file itself, so a change in the authored sectors does not
  // break the test.
  EXPECT_NE(stored.find("TWO.STR_" + std::to_string(std::filesystem::file_size(file)) + "=2"),
            std::string::npos)
      << stored;

  r = run("play --mute " + ini() + " " + file);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("2 movie(s) played"), std::string::npos) << r.out;
  // (So short a movie gets 16 fps from its sound: 24 whole audio sectors last 1.28 s.)
  EXPECT_NE(r.out.find("64x48, 20 frames at 15.95 fps, sound 37800 Hz stereo"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("64x48, 15 frames at"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" 0: 1 /  0: 1"), std::string::npos) << r.out;  // elapsed / total
}

TEST_F(ReelixCli, StillAndExport) {
  const std::string file = path("ONE.STR");
  authoring::write_sector_file(file, movie(20, authoring::AudioStart::BeforeFirstPicture), SectorForm::Riff);
  Result r = run("still --frame 12 " + ini() + " " + file + " " + path("still.bmp"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("frame 12"), std::string::npos) << r.out;
  platform::BmpPicture picture;
  ASSERT_EQ(platform::read_bmp(path("still.bmp"), picture), platform::BmpReadResult::Ok);
  EXPECT_EQ(picture.width, 64);
  EXPECT_EQ(picture.height, 48);

  // Frame 21 is just past the movie's count of 20, so this checks the limit itself and not merely
  // some far too large number.
  r = run("still --frame 21 " + ini() + " " + file + " " + path("none.bmp"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("has 20 frames, no frame 21"), std::string::npos) << r.err;

  r = run("export " + ini() + " " + file + " " + path("one.avi"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("20 frames"), std::string::npos) << r.out;
  // Counting frames with ffprobe is an extra check, made when the tool can be run; the rest of the
  // test does not need it.
  if (std::system("ffprobe -version > /dev/null 2>&1") == 0) {
    // nb_frames is the count the container states, read without decoding the pictures, so this
    // checks the AVI's header.
    const std::string probe = command_output(
        "ffprobe -v error -select_streams v -show_entries stream=nb_frames -of csv=p=0 " + path("one.avi"));
    EXPECT_EQ(probe, "20\n");
  }
}

TEST_F(ReelixCli, MissingFilesAndNoMovie) {
  Result r = run("play --mute " + path("MISSING.STR"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(path("MISSING.STR") + ": No such file or directory"), std::string::npos) << r.err;
  const std::string sound = path("SOUND.XA");
  std::vector<RawSector> audio_only;
  // Dropping the picture sectors leaves a well-formed sector file with sound in it. The scan must
  // therefore fail for want of a movie and not because it cannot read the file.
  for (const RawSector& s : movie(10, authoring::AudioStart::BeforeFirstPicture))
    if (is_audio_sector(s)) audio_only.push_back(s);
  authoring::write_sector_file(sound, audio_only, SectorForm::Riff);
  r = run("scan " + ini() + " " + sound);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no movie found"), std::string::npos) << r.err;
  // A scan that finds nothing must not create the settings file either; no earlier command in this
  // test was given that path.
  EXPECT_FALSE(std::filesystem::exists(path("reelix.ini")));
}

// Reelix will not play a movie with fewer than 10 frames; the command line must go on to
// the next one (or end) instead of waiting for a user.
TEST_F(ReelixCli, TooShortMoviesAreSkippedNotWaitedFor) {
  // Five frames lie below the limit of 10 and twelve above it, so one file must be refused and the
  // other played.
  const std::string short_movie = path("SHORT.STR"), long_movie = path("LONG.STR");
  authoring::write_sector_file(short_movie, movie(5, authoring::AudioStart::BeforeFirstPicture),
                               SectorForm::Riff);
  authoring::write_sector_file(long_movie, movie(12, authoring::AudioStart::BeforeFirstPicture),
                               SectorForm::Riff);
  // With nothing else to play, a skipped movie makes the whole command fail with status 1.
  Result r = run("play --mute --quiet " + short_movie);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("too short to play"), std::string::npos) << r.err;
  // The short movie comes first, so the long one is reached only if skipping goes on to the next
  // file. One movie played is enough for status 0.
  r = run("play --mute --quiet " + short_movie + " " + long_movie);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("1 movie(s) played"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace psx::cli
