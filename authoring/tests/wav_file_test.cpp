/*
 * Checks WAV writing and reading against each other and against headers built by hand. Tones go
 * out and come back through the whole-file calls, the block-by-block writer must give the same
 * bytes as the one-shot one, and a table of altered files is fed to both the in-memory parser and
 * the file reader, which must agree. The last tests shorten the input, first at each possible
 * length in memory, then on disk while a reader is open.
 */
#include "authoring/wav_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "authoring/test_signals.h"
#include "formats/sector.h"
#include "testsupport/temp_dir.h"

namespace psx::authoring {
namespace {

TEST(WavFile, WrittenFilesReadBack) {
  testsupport::TempDir dir;
  for (auto [rate, channels] :
       {std::pair{37800, 2}, std::pair{18900, 1}, std::pair{44100, 2}, std::pair{8000, 1}}) {
    const PcmAudio pcm = test_tone(rate, channels, 1001);
    const std::string path = dir.file("tone.wav");
    ASSERT_EQ(write_wav(path, pcm), WriteError::None);
    PcmAudio back;
    ASSERT_EQ(read_wav(path, back), WavError::None);
    EXPECT_EQ(back.sample_rate, rate);
    EXPECT_EQ(back.channels, channels);
    EXPECT_EQ(back.samples, pcm.samples);
  }
}

TEST(WavFile, StreamedFileEqualsTheWholeWrite) {
  testsupport::TempDir dir;
  const PcmAudio pcm = test_tone(18900, 2, 3001);
  const std::string path = dir.file("streamed.wav");
  // The writer works on a handle it is given; the test opens it and closes it, and finish() has to
  // come before the close because it goes back to fill in the header.
  std::FILE* f = std::fopen(path.c_str(), "w+b");
  ASSERT_NE(f, nullptr);
  WavStreamWriter writer(f);
  writer.set_format(18900, 2);
  // 3001 stereo frames are 6002 samples: six blocks of 1000 and a last one of 2.
  for (std::size_t at = 0; at < pcm.samples.size(); at += 1000)
    ASSERT_TRUE(writer.append(
        std::span(pcm.samples).subspan(at, std::min<std::size_t>(1000, pcm.samples.size() - at))));
  ASSERT_TRUE(writer.finish());
  std::fclose(f);
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(read_file(path, bytes));
  EXPECT_EQ(bytes, wav_bytes(pcm));
}

// A WAV file built field by field, so each case can break one thing.
struct WavBuilder {
  std::uint16_t tag = 1, channels = 2, bits = 16;
  std::uint32_t rate = 22050;
  std::vector<std::uint8_t> extra_chunk;  // placed before "fmt "
  std::uint32_t fmt_size = 16;
  // The size stated in the chunk header; data_present is how many bytes really follow. Setting
  // them apart gives a file that ends too early.
  std::uint32_t data_size = 8;
  std::size_t data_present = 8;

  std::vector<std::uint8_t> bytes() const {
    // RIFF header, optional chunk, format chunk and data chunk, the last two with 8 bytes of id
    // and size each. The vector starts zeroed, so fields not set below, such as the byte rate,
    // stay 0; the parser does not look at them.
    std::vector<std::uint8_t> b(12 + extra_chunk.size() + 8 + fmt_size + 8 + data_present);
    std::uint8_t* p = b.data();
    // The RIFF length is left as filler because the parser goes by the real size of the input.
    std::memcpy(p, "RIFFxxxxWAVE", 12);
    std::copy(extra_chunk.begin(), extra_chunk.end(), p + 12);
    std::uint8_t* fmt = p + 12 + extra_chunk.size();
    std::memcpy(fmt, "fmt ", 4);
    write_le32(fmt + 4, fmt_size);
    write_le16(fmt + 8, tag);
    write_le16(fmt + 10, channels);
    write_le32(fmt + 12, rate);
    write_le16(fmt + 22, bits);
    if (fmt_size >= 26) write_le16(fmt + 32, 1);  // sub-format of an extensible header: PCM
    std::uint8_t* data = fmt + 8 + fmt_size;
    std::memcpy(data, "data", 4);
    write_le32(data + 4, data_size);
    // Bytes 0, 1, 2, 3 and so on, so the little-endian samples are 0x0100, 0x0302, 0x0504 and
    // 0x0706, and a swapped or shifted read shows at once.
    for (std::size_t i = 0; i < data_present; ++i) data[8 + i] = static_cast<std::uint8_t>(i);
    return b;
  }
};

TEST(WavFile, ParsingCasesAndErrors) {
  struct Case {
    const char* name;
    WavBuilder wav;
    WavError expected;
  };
  WavBuilder odd_chunk;  // a LIST chunk of odd size is padded to an even one
  odd_chunk.extra_chunk = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  WavBuilder extensible;
  extensible.tag = 0xFFFE;
  extensible.fmt_size = 40;
  WavBuilder eight_bit;
  eight_bit.bits = 8;
  WavBuilder float_pcm;
  float_pcm.tag = 3;
  WavBuilder three_channels;
  three_channels.channels = 3;
  WavBuilder short_data;
  // The header still promises 8 bytes.
  short_data.data_present = 5;
  const Case cases[] = {{"plain", WavBuilder{}, WavError::None},
                        {"odd chunk", odd_chunk, WavError::None},
                        {"extensible", extensible, WavError::None},
                        {"8-bit", eight_bit, WavError::UnsupportedFormat},
                        {"float", float_pcm, WavError::UnsupportedFormat},
                        {"3 channels", three_channels, WavError::UnsupportedFormat},
                        {"short data", short_data, WavError::Truncated}};
  // In memory and as a file read as it is asked for, alike.
  testsupport::TempDir dir;
  const std::string path = dir.file("case.wav");
  for (const Case& c : cases) {
    PcmAudio pcm;
    EXPECT_EQ(parse_wav(c.wav.bytes(), pcm), c.expected) << c.name;
    ASSERT_EQ(write_file(path, c.wav.bytes()), WriteError::None);
    WavError opened = WavError::None;
    const auto reader = open_wav(path, opened);
    EXPECT_EQ(opened, c.expected) << c.name;
    EXPECT_EQ(reader != nullptr, c.expected == WavError::None) << c.name;
    if (c.expected == WavError::None) {
      EXPECT_EQ(pcm.channels, 2) << c.name;
      EXPECT_EQ(pcm.sample_rate, 22050) << c.name;
      EXPECT_EQ(pcm.samples, (std::vector<std::int16_t>{0x0100, 0x0302, 0x0504, 0x0706})) << c.name;
      const PcmAudio streamed = read_all(*reader);
      EXPECT_EQ(streamed.samples, pcm.samples) << c.name;
      EXPECT_EQ(streamed.sample_rate, 22050) << c.name;
      EXPECT_FALSE(reader->failed()) << c.name;
    }
  }
  // Cut anywhere before the end of the sound data: an error, never a partial result.
  const auto whole = WavBuilder{}.bytes();
  // The whole file is 52 bytes. Lengths 0 to 19 end before a format chunk header can be read and
  // give NotWav; from 20 to 51 the format chunk, the data header or the data is cut, which gives
  // Truncated.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    PcmAudio pcm;
    const WavError e = parse_wav(std::span(whole).first(n), pcm);
    EXPECT_TRUE(e == WavError::Truncated || e == WavError::NotWav) << n;
    EXPECT_TRUE(pcm.samples.empty()) << n;
  }
  PcmAudio pcm;
  const std::vector<std::uint8_t> not_wav = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '};
  EXPECT_EQ(parse_wav(not_wav, pcm), WavError::NotWav);
  EXPECT_EQ(read_wav("/nonexistent/tone.wav", pcm), WavError::CannotOpen);
  WavError e = WavError::None;
  EXPECT_EQ(open_wav("/nonexistent/tone.wav", e), nullptr);
  EXPECT_EQ(e, WavError::CannotOpen);
}

TEST(WavFile, AFileCutWhileItIsReadMakesItsReaderFail) {
  testsupport::TempDir dir;
  const std::string path = dir.file("tone.wav");
  ASSERT_EQ(write_wav(path, test_tone(37800, 2, 10000)), WriteError::None);
  WavError e = WavError::None;
  const auto reader = open_wav(path, e);
  ASSERT_NE(reader, nullptr);
  std::vector<std::int16_t> block(2 * 1000);
  EXPECT_EQ(reader->read(block), 1000u);
  // Keeps the 44-byte header and 3000 frames of 4 bytes, so the cut falls after the 1000 frames
  // already read and on a frame boundary.
  std::filesystem::resize_file(path, 44 + 4 * 3000);
  std::size_t frames = 1000;
  while (const std::size_t n = reader->read(block)) frames += n;
  EXPECT_EQ(frames, 3000u);
  // A read of 0 frames ends the loop for a complete file and a cut one alike; only failed() tells
  // them apart.
  EXPECT_TRUE(reader->failed());
}

}  // namespace
}  // namespace psx::authoring
