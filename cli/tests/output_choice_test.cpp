// convert and export into compressed AVI, Matroska and MP4, checked by ffprobe and ffmpeg
// against the uncompressed AVI of the same movie.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/tests/psxmedia_runner.h"
#include "platform/avi/tests/libav_testing.h"

namespace {

namespace t = psx::platform::testing;
using psx::cli::testing::Result;

// 320 x 240 pixels of 3 bytes are 230400 bytes. It must agree with the --size given in SetUp,
// because the tests cut the decoded byte stream into pictures at multiples of it.
constexpr int kFrameBytes = 320 * 240 * 3;

// Asks ffprobe for the container's duration in seconds. The csv=p=0 form leaves out the section
// name, so the output starts with the number that std::stod reads; -1 means that the command gave
// no output to read.
double duration_of(const std::string& file) {
  const auto out =
      t::run_command("ffprobe -v error -show_entries format=duration -of csv=p=0 " + t::quoted(file));
  return out ? std::stod(*out) : -1;
}

// The sample movie: five seconds at 15 frames a second with stereo sound.
class OutputChoice : public psx::cli::testing::PsxmediaTest {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so without ffprobe no
    // movie is authored.
    if (!t::have_ffprobe()) GTEST_SKIP() << "ffprobe not on PATH";
    movie_ = path("output_choice.str");
    ASSERT_EQ(run("author movie " + movie_ + " --pattern --tone --seconds 5 --size 320x240 --fps 15 --stereo")
                  .status,
              0);
  }
  // Converts with `options` into `name` and returns the file's path.
  std::string convert(const std::string& name, const std::string& options) {
    const std::string file = path(name);
    const Result r = run("convert " + movie_ + " " + file + " " + options);
    // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot stand in a
    // function that returns a string. After a failure the test goes on with the path it gets.
    EXPECT_EQ(r.status, 0) << r.err;
    return file;
  }
  std::string movie_;
};

// The uncompressed AVI serves as the reference for every codec in the table: lossless ones must
// give back its exact bytes, lossy ones a PSNR of at least 32 dB.
TEST_F(OutputChoice, AviCodecsDecodeToTheUncompressedPictures) {
  const std::string raw = convert("raw.avi", "");
  const auto reference = t::decode_bgr24(raw).value_or("");
  const auto sound = t::decode_audio(raw).value_or("");
  ASSERT_EQ(reference.size() % kFrameBytes, 0u);
  // The expected count comes from the reference, not from a constant, and is kept as text because
  // the probed stream fields are compared as text.
  const std::string frames = std::to_string(reference.size() / kFrameBytes);
  struct Case {
    const char* codec;
    const char* name;
    const char* tag;
    double min_psnr;  // dB; 99: equal pictures
  } cases[] = {
      {"mjpeg", "mjpeg", "MJPG", 32},     {"ffv1", "ffv1", "FFV1", 99}, {"utvideo", "utvideo", "ULRG", 99},
      {"huffyuv", "huffyuv", "HFYU", 99}, {"h264", "h264", "H264", 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codec);
    const std::string file = convert(std::string(c.codec) + ".avi", std::string("--codec ") + c.codec);
    const auto streams = t::probe_streams(file);
    // The streams are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].at("codec_name"), c.name);
    EXPECT_EQ(streams[0].at("codec_tag_string"), c.tag);
    EXPECT_EQ(streams[0].at("nb_read_frames"), frames);
    const auto decoded = t::decode_bgr24(file).value_or("");
    if (c.min_psnr >= 99) {
      // A plain comparison inside EXPECT_TRUE keeps a failure short; EXPECT_EQ would try to print
      // both decoded movies.
      EXPECT_TRUE(decoded == reference);
    } else {
      EXPECT_GE(t::psnr(decoded, reference), c.min_psnr);
    }
    // AVI output keeps its sound as PCM whatever the picture codec, so the samples must match
    // exactly even beside mjpeg or h264.
    EXPECT_TRUE(t::decode_audio(file).value_or("") == sound);
  }
}

TEST_F(OutputChoice, MatroskaAndMp4HoldEveryFrameForTheMoviesDuration) {
  const std::string raw = convert("raw.avi", "");
  const auto reference = t::decode_bgr24(raw).value_or("");
  const auto sound = t::decode_audio(raw).value_or("");
  const std::string frames = std::to_string(reference.size() / kFrameBytes);
  struct Case {
    const char* name;
    const char* options;
    const char* video;
    const char* audio;
    bool exact;  // lossless pictures and sound
  } cases[] = {
      {"h264.mkv", "", "h264", "flac", false},
      {"ffv1.mkv", "--codec ffv1 --audio pcm", "ffv1", "pcm_s16le", true},
      {"h264.mp4", "", "h264", "aac", false},
      {"as_mkv.out", "--format mkv --codec ffv1", "ffv1", "flac", true},
  };
  // Empty options test the defaults of the file name's ending: h264 with flac for .mkv, h264 with
  // aac for .mp4. The name as_mkv.out has neither ending, so there --format has to choose the
  // container.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = convert(c.name, c.options);
    const auto streams = t::probe_streams(file);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].at("codec_name"), c.video);
    EXPECT_EQ(streams[0].at("nb_read_frames"), frames);
    EXPECT_EQ(streams[1].at("codec_name"), c.audio);
    // The tolerance is under half of one frame at 15 frames a second (0.067 s), so a file that
    // lasts one frame too long or too short fails.
    EXPECT_NEAR(duration_of(file), duration_of(raw), 0.03);
    const auto decoded = t::decode_bgr24(file).value_or("");
    if (c.exact) {
      EXPECT_TRUE(decoded == reference);
      EXPECT_TRUE(t::decode_audio(file).value_or("") == sound);
    } else {
      EXPECT_GE(t::psnr(decoded, reference), 32);
    }
  }
}

// In the Variable mode the AVI repeats a movie frame until the sector position reaches the
// next; the Matroska file holds each frame once, at the time of its first showing (and the
// last once more at the end, so that it lasts as long as in the AVI).
TEST_F(OutputChoice, VariableModeMatroskaTimesFollowTheSectorPositions) {
  const auto avi = t::decode_bgr24(convert("v.avi", "--fps variable")).value_or("");
  const std::string mkv = convert("v.mkv", "--fps variable --codec ffv1");
  ASSERT_GT(avi.size(), 0u);
  std::vector<double> changes;
  std::string distinct;
  const std::size_t count = avi.size() / kFrameBytes;
  // Rebuilds from the AVI what the Matroska file should hold. For pictures A A B B B it keeps
  // index 0 (A), index 2 (B, at 0.066666 s) and index 4, a repeat kept because it is the last
  // (0.133332 s). That makes three times and the pictures A B B.
  for (std::size_t i = 0; i < count; ++i) {
    const auto frame = avi.substr(i * kFrameBytes, kFrameBytes);
    // The test for i > 0 comes first, as i - 1 would wrap around in the unsigned index of the
    // first picture.
    const bool repeat = i > 0 && avi.compare((i - 1) * kFrameBytes, kFrameBytes, frame) == 0;
    if (repeat && i + 1 < count) continue;
    changes.push_back(static_cast<double>(i) * 33333 / 1e6);  // the AVI's 30 frames a second
    distinct += frame;
  }
  const auto times = t::video_times(mkv);
  // The loop below indexes both lists by the same number, so unequal lengths must stop the test.
  ASSERT_EQ(times.size(), changes.size());
  bool uneven = false;
  for (std::size_t i = 0; i < times.size(); ++i) {
    // Matroska times are normally kept in whole milliseconds, so 0.066666 s may come back as
    // 0.067; the tolerance leaves room for that rounding and little more.
    EXPECT_NEAR(times[i], changes[i], 0.0011) << i;
    // Compares two neighbouring gaps. Gaps of two and three AVI frames (0.067 s and 0.100 s)
    // differ by 0.033 s and count as uneven, while millisecond rounding stays far below the limit
    // of 0.02 s.
    if (i >= 2 && std::abs((times[i] - times[i - 1]) - (times[i - 1] - times[i - 2])) > 0.02) uneven = true;
  }
  EXPECT_TRUE(uneven) << "the fixture should give a variable frame rate";
  EXPECT_TRUE(t::decode_bgr24(mkv).value_or("") == distinct);
  EXPECT_NEAR(duration_of(mkv), duration_of(path("v.avi")), 0.04);
}

TEST_F(OutputChoice, ExportWritesTheChosenCodecAndContainer) {
  // The reference is made by export itself, so the test compares export's outputs with one another
  // and does not depend on convert.
  ASSERT_EQ(run("export " + movie_ + " " + path("raw.avi")).status, 0);
  const auto reference = t::decode_bgr24(path("raw.avi")).value_or("");
  for (const std::string name : {"ffv1.avi", "ffv1.mkv"}) {
    SCOPED_TRACE(name);
    const Result r = run("export " + movie_ + " " + path(name) + " --codec ffv1");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(t::decode_bgr24(path(name)).value_or("") == reference);
    // About one frame at 15 frames a second (0.067 s) is allowed between the two durations.
    EXPECT_NEAR(duration_of(path(name)), duration_of(path("raw.avi")), 0.07);
  }
}

// Both commands must refuse a choice with the same words and the same status. The rows reuse
// output names such as a.avi, so a file left behind by one run would also fail the later rows that
// name it.
TEST_F(OutputChoice, ChoicesThatDoNotFitAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* out;
    const char* options;
    const char* message;
  } cases[] = {
      {"a.avi", "--codec theora", "--codec: 'theora' cannot go into an AVI file"},
      {"a.mkv", "--codec mjpeg", "--codec: 'mjpeg' cannot go into a mkv file"},
      {"a.avi", "--format ogg", "--format: unknown value 'ogg' (avi, mkv or mp4)"},
      {"a.mp4", "--audio pcm", "--audio: MP4 files take flac or aac"},
      {"a.avi", "--audio flac", "--audio: AVI files keep the sound as PCM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    for (const char* command : {"convert", "export"}) {
      const Result r = run(std::string(command) + " " + movie_ + " " + path(c.out) + " " + c.options);
      EXPECT_EQ(r.status, 2);  // a usage error
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      EXPECT_FALSE(std::filesystem::exists(path(c.out)));
    }
  }
}

}  // namespace
