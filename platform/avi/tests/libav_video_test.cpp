/*
 * Checks that the compressors on offer match the installed encoders, that one refuses input it
 * cannot convert, and that AVI files made with them read back correctly. The round trip opens a
 * compressor by its handler, gives it to a video stream on an AviWriter, closes the file and then
 * lets ffprobe and ffmpeg judge it. That last test is skipped when the tools do not run.
 */
#include "platform/avi/libav_module.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/avi/tests/libav_testing.h"
#include "testsupport/temp_dir.h"

namespace psx::platform {
namespace {

// A row is 62 * 3 = 186 bytes, padded to 188, so a conversion that ignored the padding would skew
// the picture.
constexpr int kWidth = 62;  // rows need padding
constexpr int kHeight = 48;
constexpr int kFrames = 12;

CompressorChoice choice_of(FourCC handler, std::uint32_t key_frame_every = 0, std::uint32_t quality = 10000) {
  CompressorChoice choice;
  choice.handler = handler;
  choice.key_frame_every = key_frame_every;
  choice.quality = quality;
  return choice;
}

// For each known codec the list, installed() and open_compressor() must give the same answer,
// whether or not the library has the encoder.
TEST(LibavCompressors, TheListOffersInstalledEncodersAfterFullFrames) {
  const auto list = installed_compressors();
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0].handler, kDibHandler);
  for (const auto& c : libav::known_video_codecs()) {
    const bool listed =
        std::any_of(list.begin(), list.end(), [&](const auto& d) { return d.handler == c.handler; });
    EXPECT_EQ(listed, libav::installed(c)) << c.key;
    EXPECT_EQ(open_compressor(choice_of(c.handler)).result == CompressorResult::ok, listed) << c.key;
  }
  // The encoders the Debian libraries carry.
  for (const char* key : {"mjpeg", "ffv1", "utvideo", "huffyuv", "h264"})
    EXPECT_TRUE(libav::installed(*libav::video_codec_named(key))) << key;
}

TEST(LibavCompressors, RefuseInputsTheyCannotConvert) {
  auto mjpg = open_compressor(choice_of(FourCC{"MJPG"})).compressor;
  ASSERT_NE(mjpg, nullptr);
  // A negative height in a bitmap header means top-down rows.
  BitmapInfoHeader top_down = rgb24_header(16, -16);
  EXPECT_EQ(mjpg->start(top_down), CompressorResult::unsupported_input);
  BitmapInfoHeader palette = rgb24_header(16, 16);
  palette.bit_count = 8;
  EXPECT_EQ(mjpg->start(palette), CompressorResult::unsupported_input);
  CompressedFrame out;
  // The picture has the right size for 16 x 16; it is refused because neither start above
  // succeeded.
  EXPECT_EQ(mjpg->compress(testing::moving_picture(16, 16, 0), out), CompressorResult::not_started);
}

struct CodecCase {
  const char* key;
  const char* codec_name;  // ffprobe's
  double min_psnr;         // dB over the whole sequence; 99: equal pictures
};

// Each codec through the AVI writer, read back by ffprobe and decoded by ffmpeg.
TEST(LibavCompressors, AviFilesDecodeToThePicturesWritten) {
  if (!testing::have_ffprobe()) GTEST_SKIP() << "ffprobe not on PATH";
  const CodecCase cases[] = {
      {"mjpeg", "mjpeg", 28},     {"ffv1", "ffv1", 99}, {"utvideo", "utvideo", 99},
      {"huffyuv", "huffyuv", 99}, {"h264", "h264", 28},
  };
  const testsupport::TempDir dir("psx_libav_avi");
  for (const CodecCase& test : cases) {
    SCOPED_TRACE(test.key);
    const libav::VideoCodec& codec = *libav::video_codec_named(test.key);
    const auto file = dir.file(std::string(test.key) + ".avi");
    std::string expected;
    {
      // The writer and the stream live only in this block, so both are gone before the file is
      // read back.
      auto created = AviWriter::create(file);
      ASSERT_EQ(created.result, AviResult::ok);
      AviStreamInfo info;
      info.type = FourCC{"vids"};
      info.handler = codec.handler;
      info.rate = 15;
      info.frame = {0, 0, kWidth, kHeight};
      int stream = -1;
      ASSERT_EQ(created.writer->create_stream(info, stream), AviResult::ok);
      const CompressorChoice choice = choice_of(codec.handler, 5, 9000);
      CompressedVideoStream video(*created.writer, stream, open_compressor(choice).compressor);
      ASSERT_EQ(video.set_input_format(rgb24_header(kWidth, kHeight)), AviResult::ok);
      for (int k = 0; k < kFrames; ++k) {
        const auto picture = testing::moving_picture(kWidth, kHeight, k);
        expected += testing::top_down(picture, kWidth, kHeight);
        ASSERT_EQ(video.write_frame(static_cast<std::uint64_t>(k), picture), AviResult::ok);
      }
      // The stream ends before the writer closes, while the file can still take what it has to
      // add.
      video.end();
      ASSERT_EQ(created.writer->close(), AviResult::ok);
    }
    const auto streams = testing::probe_streams(file);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].at("codec_name"), test.codec_name);
    EXPECT_EQ(streams[0].at("codec_tag_string"), codec.handler.str());
    EXPECT_EQ(streams[0].at("nb_read_frames"), std::to_string(kFrames));
    EXPECT_EQ(testing::decode_complaints(file).value_or("failed"), "");
    const auto decoded = testing::decode_bgr24(file);
    ASSERT_TRUE(decoded.has_value());
    if (test.min_psnr >= 99) {
      EXPECT_TRUE(*decoded == expected);
    } else {
      // psnr answers 0 for unequal lengths, so a missing picture fails here too. 28 dB allows a
      // mean squared error of about 103, roughly 10 levels per byte.
      EXPECT_GE(testing::psnr(*decoded, expected), test.min_psnr);
    }
    // Key frames as the encoder flagged them: at least every fifth for the codecs with
    // inter frames (x264 adds its own at scene cuts), every frame for the others.
    const auto packets = testing::probe_video_packets(file);
    EXPECT_EQ(packets.packets, kFrames);
    // string_view compares the text; a bare == on two C strings would compare pointers.
    if (std::string_view(test.key) == "ffv1") {
      // An interval of 5 over 12 pictures puts the key frames at 0, 5 and 10.
      EXPECT_EQ(packets.key_frames, 3);
    } else if (std::string_view(test.key) == "h264") {
      EXPECT_GE(packets.key_frames, 3);
      // Fewer key frames than pictures shows that inter frames were written.
      EXPECT_LT(packets.key_frames, kFrames);
    } else {
      EXPECT_EQ(packets.key_frames, kFrames);
    }
  }
}

}  // namespace
}  // namespace psx::platform
