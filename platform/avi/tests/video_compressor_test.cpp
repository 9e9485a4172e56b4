/*
 * The uncompressed "DIB " compressor and CompressedVideoStream are tested here without relying on
 * the FFmpeg encoders. The first tests call the compressor directly and pin down which headers it
 * takes, the result codes and the way it hands frames through. The last one writes 32-bit frames
 * through a stream into an AVI file and reads that back twice, with the small RIFF parser and,
 * where present, with ffprobe.
 */
#include "platform/avi/video_compressor.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/avi/tests/ffprobe.h"
#include "platform/avi/tests/riff_reader.h"
#include "testsupport/temp_dir.h"

namespace psx::platform {
namespace {

TEST(VideoCompressor, FullFramesAreInstalledAndOthersAreNot) {
  const auto installed = installed_compressors();
  ASSERT_FALSE(installed.empty());
  EXPECT_EQ(installed[0].handler, kDibHandler);
  // A default CompressorChoice carries kDibHandler, so it opens full frames.
  EXPECT_EQ(open_compressor(CompressorChoice{}).result, CompressorResult::ok);
  CompressorChoice other;
  other.handler = FourCC{"cvid"};
  const auto opened = open_compressor(other);
  EXPECT_EQ(opened.result, CompressorResult::not_found);
  EXPECT_EQ(opened.compressor, nullptr);
}

TEST(VideoCompressor, FullFramesTakeOnlyBottomUpBgr24AndBgrx32) {
  auto dib = open_compressor(CompressorChoice{}).compressor;
  // Starts from a header that is accepted and applies one change, so each refusal below has a
  // single possible cause.
  const auto with = [](auto change) {
    BitmapInfoHeader h = rgb24_header(32, 16);
    change(h);
    return h;
  };
  EXPECT_EQ(dib->start(with([](BitmapInfoHeader&) {})), CompressorResult::ok);
  EXPECT_EQ(dib->start(with([](BitmapInfoHeader& h) { h.bit_count = 32; })), CompressorResult::ok);
  EXPECT_EQ(dib->start(with([](BitmapInfoHeader& h) { h.bit_count = 16; })),
            CompressorResult::unsupported_input);
  EXPECT_EQ(dib->start(with([](BitmapInfoHeader& h) { h.height = -16; })),
            CompressorResult::unsupported_input);
  EXPECT_EQ(dib->start(with([](BitmapInfoHeader& h) { h.compression = FourCC{"MJPG"}.value(); })),
            CompressorResult::unsupported_input);
  EXPECT_EQ(dib->start(with([](BitmapInfoHeader& h) { h.width = 0; })), CompressorResult::unsupported_input);
}

TEST(VideoCompressor, FullFramesPassEachFrameThroughAsAKeyFrame) {
  auto dib = open_compressor(CompressorChoice{}).compressor;
  CompressedFrame out;
  // 30 * 3 = 90 bytes of pixels plus 2 of padding, times 4 rows, gives 368 bytes.
  const std::vector<std::byte> frame(30 * 3 * 4 + 2 * 4, std::byte{9});  // 30 px: rows padded to 92 bytes
  EXPECT_EQ(dib->compress(frame, out), CompressorResult::not_started);
  ASSERT_EQ(dib->start(rgb24_header(30, 4)), CompressorResult::ok);
  const auto format = BitmapInfoHeader::parse(dib->output_format());
  ASSERT_TRUE(format.has_value());
  EXPECT_EQ(format->size_image, 92u * 4);
  ASSERT_EQ(dib->compress(frame, out), CompressorResult::ok);
  // Equal pointers show that the frame is passed on without a copy, so the input must outlive any
  // use of `out`.
  EXPECT_EQ(out.bytes.data(), frame.data());
  EXPECT_EQ(out.bytes.size(), frame.size());
  EXPECT_TRUE(out.key_frame);
  // 100 bytes is not the 368 that the started format requires.
  EXPECT_EQ(dib->compress(std::span(frame).first(100), out), CompressorResult::bad_frame);
}

// 32-bit frames through the compressed-stream path, read back by ffprobe.
TEST(CompressedVideoStream, WritesFramesThatIndependentReadersAccept) {
  const testsupport::TempDir dir("psx_avi_bgrx");
  const auto file = dir.file("bgrx.avi");
  {
    auto created = AviWriter::create(file);
    ASSERT_EQ(created.result, AviResult::ok);
    AviWriter& writer = *created.writer;
    AviStreamInfo info;
    info.type = FourCC{"vids"};
    info.handler = kDibHandler;
    info.scale = 1;
    info.rate = 15;
    info.frame = {0, 0, 16, 8};
    int stream = -1;
    ASSERT_EQ(writer.create_stream(info, stream), AviResult::ok);
    CompressedVideoStream video(writer, stream, open_compressor(CompressorChoice{}).compressor);
    BitmapInfoHeader input = rgb24_header(16, 8);
    input.bit_count = 32;
    // rgb24_header describes 24-bit rows, so the image size is computed again after the depth
    // changes: 16 * 4 * 8 = 512 bytes.
    input.size_image = input.frame_bytes();
    ASSERT_EQ(video.set_input_format(input), AviResult::ok);
    const std::vector<std::byte> frame(16 * 8 * 4, std::byte{0x40});
    for (std::uint64_t k = 0; k < 3; ++k) ASSERT_EQ(video.write_frame(k, frame), AviResult::ok);
    // The compressor rejects the short frame before the writer is called, so the file still holds
    // three frames, as ffprobe confirms below.
    EXPECT_EQ(video.write_frame(3, std::span(frame).first(10)), AviResult::compressor_failed);
    video.end();
    ASSERT_EQ(writer.close(), AviResult::ok);
  }
  std::string error;
  // The parsed chunks hold spans into `bytes`, which therefore has to stay alive as long as `top`
  // is used.
  const auto bytes = testing::read_file(file);
  const auto top = testing::parse_riff(bytes, error);
  ASSERT_TRUE(top.has_value()) << error;
  // find matches a list by its form type, so the chain walks from the RIFF chunk through the hdrl
  // and strl lists to the strf chunk.
  const auto* strf = (*top)[0].find(FourCC{"hdrl"})->find(FourCC{"strl"})->find(FourCC{"strf"});
  EXPECT_EQ(BitmapInfoHeader::parse(strf->data)->bit_count, 32);

  if (testing::have_ffprobe()) {
    const auto streams = testing::probe_streams(file);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].at("codec_name"), "rawvideo");
    EXPECT_EQ(streams[0].at("nb_read_frames"), "3");
    EXPECT_EQ(testing::decode_complaints(file).value_or("failed"), "");
  }
  // The skip comes last so that the write and the RIFF checks run even on machines without
  // ffprobe.
  if (!testing::have_ffprobe()) GTEST_SKIP() << "ffprobe not on PATH";
}

}  // namespace
}  // namespace psx::platform
