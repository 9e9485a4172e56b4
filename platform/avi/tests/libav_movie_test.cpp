/*
 * Writes short movies through the module's muxer and asks ffprobe and ffmpeg what they find in
 * them. write_movie feeds pictures and sound position by position and returns what the file should
 * hold, so a test can compare the decoded output with that record. The tests cover containers with
 * their codecs, colour tags, and repeated pictures at variable rate. They are skipped where
 * ffprobe and ffmpeg do not run.
 */
#include "platform/avi/libav_module.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/avi/tests/libav_testing.h"
#include "testsupport/temp_dir.h"

namespace psx::platform {
namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

struct Written {
  std::string pictures;  // top-down bgr24 of every stored picture
  std::vector<std::int16_t> sound;
};

// `pictures[i]` is the picture number shown at frame position i; one second of 15 frames
// with 44,100 Hz stereo sound in frame portions.
Written write_movie(const std::string& file, const libav::MovieOptions& options,
                    const std::vector<int>& pictures) {
  MovieSinkSetup setup;
  setup.path = file;
  setup.width = kWidth;
  setup.height = kHeight;
  setup.rate = 15;
  setup.channels = 2;
  std::string error;
  auto movie = libav::open_movie(setup, options, error);
  EXPECT_NE(movie, nullptr) << error;
  Written w;
  // The check above is non-fatal because ASSERT cannot be used in a function that returns a value;
  // the caller gets an empty record.
  if (!movie) return w;
  // 44,100 / 15 = 2,940 samples per channel with no remainder, so 15 portions end exactly at one
  // second.
  constexpr int kSamples = 44100 / 15;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const auto rows = testing::moving_picture(kWidth, kHeight, pictures[i]);
    // The expected pictures follow the file: at variable rate a repeat only prolongs the picture
    // before it and is not stored again. Testing i == 0 first keeps pictures[i - 1] in range.
    if (i == 0 || pictures[i] != pictures[i - 1] || !options.variable_rate)
      w.pictures += testing::top_down(rows, kWidth, kHeight);
    EXPECT_EQ(movie->write_picture(i, rows), AviResult::ok);
    std::vector<std::int16_t> sound(kSamples * 2);
    // A sawtooth that runs on across portions, so a lost or shifted portion shows. The arithmetic
    // is unsigned: 0 - 10000 wraps, and the cast to 16 bits brings it back to -10000.
    for (std::size_t s = 0; s < sound.size(); ++s)
      sound[s] = static_cast<std::int16_t>(((i * kSamples * 2 + s) * 37) % 20000 - 10000);
    EXPECT_EQ(movie->write_sound(i * kSamples, sound, kSamples), AviResult::ok);
    w.sound.insert(w.sound.end(), sound.begin(), sound.end());
  }
  EXPECT_EQ(movie->close(), AviResult::ok);
  return w;
}

std::vector<int> each_once(int n) {
  std::vector<int> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = i;
  return v;
}

// The container stays at its default; a test that needs another sets it afterwards.
libav::MovieOptions options_of(const char* video, libav::SoundCodec sound, bool variable_rate = false) {
  libav::MovieOptions options;
  options.video = libav::video_codec_named(video);
  options.sound = sound;
  options.quality = 9000;
  options.variable_rate = variable_rate;
  return options;
}

struct MovieCase {
  const char* name;
  libav::Container container;
  const char* video;
  libav::SoundCodec sound;
  const char* video_name;
  const char* sound_name;
  double min_psnr;  // 99: equal pictures
};

TEST(LibavMovie, ContainersHoldTheFramesSoundAndDurationWritten) {
  if (!testing::have_ffprobe()) GTEST_SKIP() << "ffprobe not on PATH";
  const MovieCase cases[] = {
      {"h264.mkv", libav::Container::matroska, "h264", libav::SoundCodec::flac, "h264", "flac", 28},
      {"ffv1.mkv", libav::Container::matroska, "ffv1", libav::SoundCodec::pcm, "ffv1", "pcm_s16le", 99},
      {"h264.mp4", libav::Container::mp4, "h264", libav::SoundCodec::aac, "h264", "aac", 28},
  };
  const testsupport::TempDir dir("psx_libav_movie");
  for (const MovieCase& test : cases) {
    SCOPED_TRACE(test.name);
    const auto file = dir.file(test.name);
    libav::MovieOptions options = options_of(test.video, test.sound);
    options.container = test.container;
    const Written w = write_movie(file, options, each_once(15));
    const auto streams = testing::probe_streams(file);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].at("codec_name"), test.video_name);
    EXPECT_EQ(streams[0].at("nb_read_frames"), "15");
    EXPECT_EQ(streams[1].at("codec_name"), test.sound_name);
    EXPECT_EQ(streams[1].at("sample_rate"), "44100");
    const auto format = testing::run_command("ffprobe -v error -show_entries format=duration -of csv=p=0 " +
                                             testing::quoted(file));
    ASSERT_TRUE(format.has_value());
    // The tolerance leaves room for sound rounded up to whole codec frames: 1,024 samples of AAC
    // last about 0.023 s.
    EXPECT_NEAR(std::stod(*format), 1.0, 0.03);
    // A command that fails gives nothing, which becomes "failed" here and cannot pass for an empty
    // list of complaints.
    EXPECT_EQ(testing::decode_complaints(file).value_or("failed"), "");
    const auto decoded = testing::decode_bgr24(file);
    ASSERT_TRUE(decoded.has_value());
    if (test.min_psnr >= 99) {
      EXPECT_TRUE(*decoded == w.pictures);
    } else {
      EXPECT_GE(testing::psnr(*decoded, w.pictures), test.min_psnr);
    }
    const auto sound = testing::decode_audio(file);
    ASSERT_TRUE(sound.has_value());
    // AAC is lossy, so its samples are not compared, only decoded.
    if (test.sound != libav::SoundCodec::aac) {
      // The byte counts must agree before memcmp reads that many from both buffers.
      ASSERT_EQ(sound->size(), w.sound.size() * 2);
      EXPECT_EQ(std::memcmp(sound->data(), w.sound.data(), sound->size()), 0);
    }
  }
}

TEST(LibavMovie, YuvPicturesAreTaggedWithTheBt601MatrixAndTheirRange) {
  if (!testing::have_ffprobe()) GTEST_SKIP() << "ffprobe not on PATH";
  const testsupport::TempDir dir("psx_libav_tags");
  const auto file = dir.file("tags.mkv");
  write_movie(file, options_of("h264", libav::SoundCodec::flac), each_once(3));
  const auto out = testing::run_command(
      "ffprobe -v error -select_streams v:0 -show_entries "
      "stream=color_space,color_range -of csv=p=0 " +
      testing::quoted(file));
  ASSERT_TRUE(out.has_value());
  // ffprobe prints the range before the matrix, whatever order was asked for. smpte170m is its
  // name for the BT.601 matrix, and tv means limited range.
  EXPECT_EQ(*out, "tv,smpte170m\n");
}

// Frames picked by sector position repeat pictures; the file keeps each change at its time.
TEST(LibavMovie, VariableRateKeepsEachPictureAtItsOwnTime) {
  if (!testing::have_ffprobe()) GTEST_SKIP() << "ffprobe not on PATH";
  const testsupport::TempDir dir("psx_libav_vfr");
  const auto file = dir.file("vfr.mkv");
  const std::vector<int> shown = {0, 0, 1, 2, 2, 2, 3, 4, 4, 5, 5, 5, 5, 6, 7};
  const Written w = write_movie(file, options_of("ffv1", libav::SoundCodec::pcm, true), shown);
  const auto times = testing::video_times(file);
  // Positions where the number in shown changes, in fifteenths of a second: picture 5 starts at
  // position 9 and holds until 13.
  const std::vector<double> expected = {0, 2, 3, 6, 7, 9, 13, 14};
  ASSERT_EQ(times.size(), expected.size());
  // Timestamps rounded to whole milliseconds still pass: 2 / 15 = 0.1333 s may read 0.133.
  for (std::size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], expected[i] / 15, 0.002) << i;
  const auto format = testing::run_command("ffprobe -v error -show_entries format=duration -of csv=p=0 " +
                                           testing::quoted(file));
  EXPECT_NEAR(std::stod(format.value_or("0")), 1.0, 0.03);
  EXPECT_TRUE(testing::decode_bgr24(file).value_or("") == w.pictures);
}

}  // namespace
}  // namespace psx::platform
