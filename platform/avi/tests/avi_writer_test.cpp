/*
 * Writes small AVI movies with known bytes through the writer and reads them back, first chunk by
 * chunk as RIFF, then, where the tools are on the path, with ffprobe and ffmpeg. MovieWriter sets
 * up one video and one sound stream and feeds them patterns computed from the frame number and the
 * sound offset, so expected data is calculated again instead of being stored. The fixture supplies
 * a temporary folder and keeps the bytes of the last parsed file for checks by absolute offset.
 * The order of calls is create, add streams, give each a format, write, close; the last test
 * checks what is answered out of that order.
 */
#include "platform/avi/avi_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "formats/byte_order.h"
#include "platform/avi/tests/ffprobe.h"
#include "platform/avi/tests/riff_reader.h"
#include "testsupport/temp_dir.h"

namespace psx::platform {
namespace {

using testing::RiffChunk;

constexpr FourCC kRiff{"RIFF"};
constexpr FourCC kList{"LIST"};

// A movie as the exports write it: one DIB video stream, one PCM stream, picture then sound.
struct MovieShape {
  // With these defaults a picture is 64 * 3 * 48 = 9216 bytes and the sound beside it 2016 * 4 =
  // 8064 bytes; the numbers in the tests follow from that.
  std::int32_t width = 64;
  std::int32_t height = 48;
  std::uint32_t scale = 3000;
  std::uint32_t rate = 44850;  // 14.95 frames per second
  std::uint16_t channels = 2;
  std::uint32_t sample_rate = 37800;
  std::uint32_t samples_per_frame = 2016;
  // Goes into the video stream's length at creation only. The header of the finished file has to
  // hold the count really written, whatever stood here.
  std::uint32_t length_hint = 0;
};

// Byte i of frame k is (7k + i) mod 256, so frame 0 starts 0, 1, 2 and frame 1 starts 7, 8, 9.
// Neighbouring frames differ in every byte, which shows up swapped or repeated ones; the pattern
// comes round again after 256 frames.
std::vector<std::byte> frame_pattern(std::size_t bytes, int k) {
  std::vector<std::byte> frame(bytes);
  for (std::size_t i = 0; i < bytes; ++i)
    frame[i] = static_cast<std::byte>((static_cast<std::size_t>(k) * 7 + i) & 0xFF);
  return frame;
}

// Owns a writer with both streams ready to take data. Destroying it without close() is a case of
// its own, which the stopped-conversion test relies on.
class MovieWriter {
 public:
  MovieWriter(const std::string& path, const MovieShape& shape, const AviWriterOptions& options = {})
      : shape_(shape), header_(rgb24_header(shape.width, shape.height)) {
    // The checks here are EXPECT because gtest's ASSERT returns from the function, which a
    // constructor does not allow.
    auto created = AviWriter::create(path, options);
    EXPECT_EQ(created.result, AviResult::ok);
    writer = std::move(created.writer);

    AviStreamInfo video;
    video.type = FourCC{"vids"};
    video.handler = kDibHandler;
    video.scale = shape.scale;
    video.rate = shape.rate;
    video.length = shape.length_hint;
    video.suggested_buffer_size = header_.frame_bytes();
    video.frame = {0, 0, shape.width, shape.height};
    video.format_change_count = 1;
    video.name = "PlayStation Movie";
    EXPECT_EQ(writer->create_stream(video, video_stream), AviResult::ok);
    const auto bitmap = header_.to_bytes();
    // Both streams need their format before the first write to either; until then write() answers
    // bad_format.
    EXPECT_EQ(writer->set_format(video_stream, bitmap), AviResult::ok);

    wave_ = pcm16_format(shape.channels, shape.sample_rate);
    // Starts as a copy of the video description, so fields not set again below, such as the format
    // change count, carry over. The length is put back to 0 to keep the video's hint out of the
    // sound stream.
    AviStreamInfo sound = video;
    sound.type = FourCC{"auds"};
    sound.handler = FourCC{};
    // Rate over scale gives the units per second: 151200 / 4 = 37800, so one unit of this stream
    // is one sample for all channels, and positions and lengths count in those.
    sound.scale = wave_.block_align;
    sound.rate = wave_.average_bytes_per_second;
    sound.length = 0;
    sound.suggested_buffer_size = shape.samples_per_frame * wave_.block_align;
    sound.sample_size = wave_.block_align;
    sound.frame = {};
    sound.name = "PlayStaion Audio #1";
    EXPECT_EQ(writer->create_stream(sound, audio_stream), AviResult::ok);
    EXPECT_EQ(writer->set_format(audio_stream, wave_.to_bytes()), AviResult::ok);
  }

  // Every key_every-th frame is flagged a key frame (all of them by default).
  void write_frames(int count, int key_every = 1) {
    // The frame number lives in the object, not in the loop, so a second call carries on where the
    // first ended.
    for (int i = 0; i < count; ++i, ++frames_written) {
      const auto frame = frame_pattern(header_.frame_bytes(), frames_written);
      // Counted over the whole movie: with key_every 4 the key frames are 0, 4, 8 and so on.
      const bool key = frames_written % key_every == 0;
      ASSERT_EQ(writer->write(video_stream, static_cast<std::uint64_t>(frames_written), 1, frame, key),
                AviResult::ok);
      std::vector<std::byte> sound(shape_.samples_per_frame * wave_.block_align);
      // Byte n of the whole sound stream is 13n mod 256, counted on from chunk to chunk. With
      // 8064-byte chunks the second one opens with 128 instead of 0, so neighbouring chunks cannot
      // change places unnoticed.
      for (std::size_t j = 0; j < sound.size(); ++j)
        sound[j] = static_cast<std::byte>((audio.size() + j) * 13 & 0xFF);
      // The position is the number of samples written so far, so the chunk may join the audio
      // record only after this call: the second frame's sound goes to 8064 / 4 = 2016.
      ASSERT_EQ(writer->write(audio_stream, audio.size() / wave_.block_align, shape_.samples_per_frame, sound,
                              true),
                AviResult::ok);
      audio.insert(audio.end(), sound.begin(), sound.end());
    }
  }

  std::unique_ptr<AviWriter> writer;
  int video_stream = -1;
  int audio_stream = -1;
  int frames_written = 0;
  std::vector<std::byte> audio;  // every byte written to the audio stream

 private:
  MovieShape shape_;
  BitmapInfoHeader header_;
  WaveFormatEx wave_;
};

// chunk_id_at() and u32_at() read the bytes that the last parse() loaded, so a test must parse the
// file before it follows offsets.
class AviWriterTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir_.file(name); }

  // The file parsed; fails the test when it is not well-formed RIFF.
  std::vector<RiffChunk> parse(const std::string& file) {
    // Kept in the fixture because the index checks need absolute file offsets, and the size checks
    // the whole length.
    bytes_ = testing::read_file(file);
    std::string error;
    auto top = testing::parse_riff(bytes_, error);
    EXPECT_TRUE(top.has_value()) << error;
    // A file that does not parse gives an empty list, which the callers' checks on the number of
    // top-level chunks then catch.
    return top.value_or(std::vector<RiffChunk>{});
  }

  // An offset outside the file gives an empty string, so a wrong index entry fails a comparison
  // instead of reading past the buffer.
  std::string chunk_id_at(std::uint64_t offset) const {
    return offset + 4 <= bytes_.size() ? FourCC::from_u32(read_le32(&bytes_[offset])).str() : "";
  }
  std::uint32_t u32_at(std::uint64_t offset) const {
    return offset + 4 <= bytes_.size() ? read_le32(&bytes_[offset]) : 0;
  }

  testsupport::TempDir dir_{"psx_avi"};
  std::vector<std::byte> bytes_;
};

TEST_F(AviWriterTest, PlainFileHoldsHeadersStreamsChunksAndIndexAsWritten) {
  const std::string file = path("plain.avi");
  MovieShape shape;
  std::vector<std::byte> audio;
  {
    MovieWriter movie(file, shape);
    movie.write_frames(10);
    // Copied out because the movie ends with this block, while the decoded sound is compared much
    // later.
    audio = movie.audio;
    ASSERT_EQ(movie.writer->close(), AviResult::ok);
    EXPECT_FALSE(movie.writer->is_open_dml());
  }
  const auto top = parse(file);
  ASSERT_EQ(top.size(), 1u);
  const RiffChunk& riff = top[0];
  EXPECT_EQ(riff.form, FourCC{"AVI "});
  // A RIFF size leaves out its own eight bytes of id and size, so adding them must give the file's
  // length: nothing follows the list.
  EXPECT_EQ(riff.size + 8u, bytes_.size());

  const RiffChunk* hdrl = riff.find(FourCC{"hdrl"});
  ASSERT_NE(hdrl, nullptr);
  const RiffChunk* avih = hdrl->find(FourCC{"avih"});
  ASSERT_NE(avih, nullptr);
  // 3000 / 44850 s is 66889.63 microseconds, so the value is rounded; cutting it off would give
  // 66889.
  EXPECT_EQ(avih->u32(0), 66890u);      // microseconds per frame at 44850 / 3000
  EXPECT_NE(avih->u32(12) & 0x10, 0u);  // has index
  EXPECT_EQ(avih->u32(16), 10u);        // total frames
  EXPECT_EQ(avih->u32(24), 2u);         // streams
  EXPECT_EQ(avih->u32(32), 64u);
  EXPECT_EQ(avih->u32(36), 48u);
  EXPECT_EQ(hdrl->find(FourCC{"odml"}), nullptr);

  // The stream lists stand in the order of the create_stream() calls, video first; the chunk ids
  // 00dc and 01wb carry the same numbers.
  const RiffChunk* video = hdrl->find(FourCC{"strl"}, 0);
  const RiffChunk* sound = hdrl->find(FourCC{"strl"}, 1);
  ASSERT_NE(video, nullptr);
  ASSERT_NE(sound, nullptr);
  const RiffChunk& vstrh = *video->find(FourCC{"strh"});
  EXPECT_EQ(vstrh.fourcc(0), FourCC{"vids"});
  EXPECT_EQ(vstrh.fourcc(4), kDibHandler);
  EXPECT_EQ(vstrh.u32(20), 3000u);   // scale
  EXPECT_EQ(vstrh.u32(24), 44850u);  // rate
  EXPECT_EQ(vstrh.u32(28), 0u);      // start
  EXPECT_EQ(vstrh.u32(32), 10u);     // length
  EXPECT_EQ(vstrh.u32(36), 64u * 3 * 48);
  EXPECT_EQ(vstrh.u32(44), 0u);   // sample size
  EXPECT_EQ(vstrh.u16(52), 64u);  // frame right
  EXPECT_EQ(vstrh.u16(54), 48u);  // frame bottom
  const auto bitmap = rgb24_header(64, 48).to_bytes();
  const RiffChunk& vstrf = *video->find(FourCC{"strf"});
  // The form of std::equal with four iterators also compares the lengths, so a format chunk that
  // is too long or too short fails.
  EXPECT_TRUE(std::equal(vstrf.data.begin(), vstrf.data.end(), bitmap.begin(), bitmap.end()));
  const RiffChunk* vstrn = video->find(FourCC{"strn"});
  ASSERT_NE(vstrn, nullptr);
  // The stored name includes its terminating zero: 17 characters and the zero make 18. The
  // explicit length keeps that zero in the expected string.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(vstrn->data.data()), vstrn->data.size()),
            std::string("PlayStation Movie\0", 18));

  const RiffChunk& astrh = *sound->find(FourCC{"strh"});
  EXPECT_EQ(astrh.fourcc(0), FourCC{"auds"});
  EXPECT_EQ(astrh.u32(20), 4u);
  EXPECT_EQ(astrh.u32(24), 151200u);
  EXPECT_EQ(astrh.u32(32), 20160u);  // samples written
  EXPECT_EQ(astrh.u32(44), 4u);
  EXPECT_EQ(sound->find(FourCC{"strf"})->size, 18u);
  EXPECT_EQ(sound->find(FourCC{"indx"}), nullptr);

  const RiffChunk* movi = riff.find(FourCC{"movi"});
  ASSERT_NE(movi, nullptr);
  // Ten pictures and ten sounds in turn and nothing else, so picture k is child 2k and its sound
  // child 2k + 1.
  ASSERT_EQ(movi->children.size(), 20u);
  for (int k = 0; k < 10; ++k) {
    const RiffChunk& picture = movi->children[2 * k];
    EXPECT_EQ(picture.id, FourCC{"00dc"});
    const auto expected = frame_pattern(64 * 3 * 48, k);
    EXPECT_TRUE(std::equal(picture.data.begin(), picture.data.end(), expected.begin(), expected.end())) << k;
    EXPECT_EQ(movi->children[2 * k + 1].id, FourCC{"01wb"});
  }

  const RiffChunk* idx1 = riff.find(FourCC{"idx1"});
  ASSERT_NE(idx1, nullptr);
  ASSERT_EQ(idx1->size, 20u * 16);
  for (std::size_t i = 0; i < 20; ++i) {
    const RiffChunk& target = movi->children[i];
    const std::size_t e = 16 * i;
    EXPECT_EQ(idx1->fourcc(e), target.id);
    EXPECT_EQ(idx1->u32(e + 4), 0x10u);  // key frame
    // Offsets in the old index count from the list's "movi" word, eight bytes after the list
    // starts. The first chunk follows that four-byte word, so its entry holds 4.
    EXPECT_EQ(movi->offset + 8 + idx1->u32(e + 8), target.offset);
    EXPECT_EQ(idx1->u32(e + 12), target.size);
  }

  // The structure has been checked by now; only the rest of the test needs the outside programs.
  if (!testing::have_ffprobe()) GTEST_SKIP() << "ffprobe not on PATH";
  const auto streams = testing::probe_streams(file);
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0].at("codec_name"), "rawvideo");
  EXPECT_EQ(streams[0].at("width"), "64");
  EXPECT_EQ(streams[0].at("height"), "48");
  EXPECT_EQ(streams[0].at("pix_fmt"), "bgr24");
  EXPECT_EQ(streams[0].at("nb_read_frames"), "10");
  EXPECT_NEAR(std::stod(streams[0].at("duration")), 10 * 3000.0 / 44850, 0.001);
  EXPECT_EQ(streams[1].at("codec_name"), "pcm_s16le");
  EXPECT_EQ(streams[1].at("sample_rate"), "37800");
  EXPECT_EQ(streams[1].at("channels"), "2");
  EXPECT_EQ(streams[1].at("nb_frames"), "20160");  // samples, from the header; decoding counts them below
  const auto packets = testing::probe_video_packets(file);
  EXPECT_EQ(packets.packets, 10);
  EXPECT_EQ(packets.key_frames, 10);
  const auto decoded = testing::decode_audio(file);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_TRUE(decoded->size() == audio.size() &&
              std::memcmp(decoded->data(), audio.data(), audio.size()) == 0);
  // The fallback text keeps a command that failed apart from one that ran and had nothing to
  // report.
  EXPECT_EQ(testing::decode_complaints(file).value_or("failed"), "");
}

// A conversion stopped early: the writer goes away without an explicit close, after fewer
// frames than the length given at creation.
TEST_F(AviWriterTest, FileLeftByAStoppedConversionCountsWhatWasWritten) {
  const std::string file = path("stopped.avi");
  MovieShape shape;
  shape.scale = 33333;  // 30 frames per second as the converter states it
  shape.rate = 1'000'000;
  shape.sample_rate = 44100;
  shape.samples_per_frame = 1470;
  // The hint comes to 10033233, far from the 7 frames written; the header checks below would show
  // it if it were left in place.
  shape.length_hint = 33333 * 301;  // what the converter hands in: scale x frames
  {
    // No close() here: the end of the block destroys the writer, which has to complete headers and
    // index by itself.
    MovieWriter movie(file, shape);
    movie.write_frames(7);
  }
  const auto top = parse(file);
  ASSERT_EQ(top.size(), 1u);
  const RiffChunk* hdrl = top[0].find(FourCC{"hdrl"});
  ASSERT_NE(hdrl, nullptr);
  EXPECT_EQ(hdrl->find(FourCC{"avih"})->u32(16), 7u);
  EXPECT_EQ(hdrl->find(FourCC{"strl"}, 0)->find(FourCC{"strh"})->u32(32), 7u);
  EXPECT_EQ(hdrl->find(FourCC{"strl"}, 1)->find(FourCC{"strh"})->u32(32), 7u * 1470);
  // One entry of 16 bytes for each of the 7 pictures and 7 sounds.
  EXPECT_EQ(top[0].find(FourCC{"idx1"})->size, 14u * 16);

  if (!testing::have_ffprobe()) GTEST_SKIP() << "ffprobe not on PATH";
  const auto streams = testing::probe_streams(file);
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0].at("nb_read_frames"), "7");
  EXPECT_EQ(streams[1].at("nb_frames"), std::to_string(7 * 1470));
  EXPECT_EQ(testing::decode_audio(file).value_or("").size(), 7u * 1470 * 4);
  EXPECT_EQ(testing::decode_complaints(file).value_or("failed"), "");
}

TEST_F(AviWriterTest, PastTheRiffLimitTheFileGoesOnAsOpenDml) {
  const std::string file = path("long.avi");
  // A picture and its sound take 9216 + 5880 bytes and two 8-byte headers, 15112 in all. 120 pairs
  // make about 1.8 MB, so at least seven lists of 256 KiB are needed.
  constexpr std::uint64_t kLimit = 256 * 1024;
  constexpr int kFrames = 120;
  MovieShape shape;
  shape.samples_per_frame = 1470;
  AviWriterOptions options;
  options.riff_limit = kLimit;
  std::vector<std::byte> audio;
  {
    MovieWriter movie(file, shape, options);
    movie.write_frames(kFrames, 4);
    audio = movie.audio;
    // Asked before close(): the change to OpenDML happens while writing, when the first list is
    // full.
    EXPECT_TRUE(movie.writer->is_open_dml());
    ASSERT_EQ(movie.writer->close(), AviResult::ok);
  }
  const auto top = parse(file);
  ASSERT_GT(top.size(), 3u);
  EXPECT_EQ(top[0].form, FourCC{"AVI "});
  std::uint64_t end = 0;
  for (std::size_t i = 0; i < top.size(); ++i) {
    EXPECT_EQ(top[i].id, kRiff);
    if (i > 0) {
      EXPECT_EQ(top[i].form, FourCC{"AVIX"});
    }
    // The limit covers a whole list with its header and the indexes inside it, not just the movie
    // data.
    EXPECT_LE(top[i].size + 8u, kLimit);
    end = top[i].offset + 8 + top[i].size;
  }
  EXPECT_EQ(end, bytes_.size());

  const RiffChunk& hdrl = *top[0].find(FourCC{"hdrl"});
  const RiffChunk* odml = hdrl.find(FourCC{"odml"});
  ASSERT_NE(odml, nullptr);
  // The extended header has the total over every RIFF list, unlike the main header checked next.
  EXPECT_EQ(odml->find(FourCC{"dmlh"})->u32(0), static_cast<std::uint32_t>(kFrames));
  // The old header counts the first RIFF list only.
  int first_riff_frames = 0;
  for (const RiffChunk& c : top[0].find(FourCC{"movi"})->children)
    first_riff_frames += c.id == FourCC{"00dc"};
  EXPECT_EQ(hdrl.find(FourCC{"avih"})->u32(16), static_cast<std::uint32_t>(first_riff_frames));
  // The first movi list also holds a standard index for each of the two streams. The old index
  // does not list those, hence two entries fewer than children.
  EXPECT_EQ(top[0].find(FourCC{"idx1"})->size, 16u * top[0].find(FourCC{"movi"})->children.size() - 16u * 2);

  // Follow each super index to its standard indexes and those to the data.
  const char* ids[2] = {"00dc", "01wb"};
  for (int s = 0; s < 2; ++s) {
    const RiffChunk& strl = *hdrl.find(FourCC{"strl"}, s);
    EXPECT_EQ(strl.find(FourCC{"strh"})->u32(32), s == 0 ? kFrames : kFrames * 1470u);
    const RiffChunk* indx = strl.find(FourCC{"indx"});
    ASSERT_NE(indx, nullptr);
    // Entry size in 32-bit words: four words are the 16 bytes by which the loop below steps.
    EXPECT_EQ(indx->u16(0), 4u);
    EXPECT_EQ(indx->data[3], std::byte{0});  // index of indexes
    const std::uint32_t entries = indx->u32(4);
    EXPECT_EQ(entries, top.size());  // one standard index per RIFF list
    EXPECT_EQ(indx->fourcc(8).str(), ids[s]);
    std::uint64_t duration = 0;
    std::vector<std::byte> stream_bytes;
    std::uint32_t sample = 0;
    for (std::uint32_t e = 0; e < entries; ++e) {
      // Entries follow a 24-byte header and hold a 64-bit file offset, a size and a duration;
      // entry 2 is at byte 24 + 32 = 56.
      const std::uint64_t ix = indx->u64(24 + 16 * e);
      EXPECT_EQ(chunk_id_at(ix), s == 0 ? "ix00" : "ix01");
      // The size in the super index includes the index chunk's own header, which the chunk's size
      // field leaves out.
      EXPECT_EQ(u32_at(ix + 4) + 8, indx->u32(24 + 16 * e + 8));
      duration += indx->u32(24 + 16 * e + 12);
      const std::uint32_t n = u32_at(ix + 8 + 4);
      // The base is a 64-bit value stored low half first. The entries after it are only 32 bits
      // wide and count from it, so they can reach data far into a long file.
      const std::uint64_t base = static_cast<std::uint64_t>(u32_at(ix + 8 + 12)) |
                                 (static_cast<std::uint64_t>(u32_at(ix + 8 + 16)) << 32);
      for (std::uint32_t k = 0; k < n; ++k) {
        // Offsets point at the data and not at the chunk header, so the id is found 8 bytes before
        // and the size 4 bytes before.
        const std::uint64_t data = base + u32_at(ix + 32 + 8 * k);
        std::uint32_t size = u32_at(ix + 32 + 8 * k + 4);
        // The counter moves for video only, since the sound side of the test ends the expression
        // early. It is not reset for each index, because the key frames run on across RIFF lists.
        const bool key = s == 1 || sample++ % 4 == 0;
        EXPECT_EQ((size & 0x80000000u) == 0, key);  // the top bit marks frames that are not key frames
        size &= 0x7FFFFFFFu;
        // Has to stop the test: the copy below would otherwise read outside the buffer.
        ASSERT_TRUE(data >= 8 && data + size <= bytes_.size()) << "index entry outside the file";
        EXPECT_EQ(chunk_id_at(data - 8), ids[s]);
        EXPECT_EQ(u32_at(data - 4), size);
        // Joined in index order, so a match with the written bytes proves that no chunk is lost,
        // repeated or out of order across the lists.
        stream_bytes.insert(stream_bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(data),
                            bytes_.begin() + static_cast<std::ptrdiff_t>(data + size));
      }
    }
    // The durations of all the standard indexes add up to the stream's length: 120 frames, or 120
    // * 1470 = 176400 samples.
    EXPECT_EQ(duration, s == 0 ? kFrames : kFrames * 1470u);
    if (s == 1) {
      EXPECT_EQ(stream_bytes, audio);
    } else {
      std::vector<std::byte> frames;
      for (int k = 0; k < kFrames; ++k) {
        const auto f = frame_pattern(64 * 3 * 48, k);
        frames.insert(frames.end(), f.begin(), f.end());
      }
      EXPECT_EQ(stream_bytes, frames);
    }
  }

  if (!testing::have_ffprobe()) GTEST_SKIP() << "ffprobe not on PATH";
  const auto streams = testing::probe_streams(file);
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0].at("nb_read_frames"), std::to_string(kFrames));
  EXPECT_EQ(streams[1].at("nb_frames"), std::to_string(kFrames * 1470));
  // ffmpeg counts every raw frame a key frame, whatever the index says; the flags are
  // checked above through the standard indexes.
  EXPECT_EQ(testing::probe_video_packets(file).packets, kFrames);
  const auto decoded = testing::decode_audio(file);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_TRUE(decoded->size() == audio.size() &&
              std::memcmp(decoded->data(), audio.data(), audio.size()) == 0);
  EXPECT_EQ(testing::decode_complaints(file).value_or("failed"), "");
}

// Writes ahead of the end keep the timeline: empty frames for video, silence for sound.
// Frames whose data other threads put in place give the file that write() gives: in one
// RIFF list or across many, with odd sizes, and when the run stops with data placed for
// frames it never recorded (the file is cut after what was recorded).
TEST_F(AviWriterTest, PlacedFramesMakeTheFileThatWrittenFramesMake) {
  // frames is how many pictures are planned and placed, recorded how many of them the writer is
  // told about; the plain file gets only the recorded ones.
  struct Case {
    std::uint64_t riff_limit;
    int frames;
    int recorded;
  };
  // An odd size, so that RIFF's padding byte comes into play: each picture takes 8 + 9001 + 1 =
  // 9010 bytes, and the plan has to count them.
  constexpr std::size_t kFrameBytes = 9001;
  MovieShape shape;
  shape.samples_per_frame = 1470;
  const std::size_t sound_bytes = shape.samples_per_frame * 4;
  // The shift by 1000 sets a sound apart from the picture of the same number: sound 0 starts with
  // 7000 mod 256 = 88, picture 0 with 0.
  const auto sound = [&](int i) { return frame_pattern(sound_bytes, i + 1000); };
  // A pair takes 9010 + 5888 = 14898 bytes, so a 64 KiB list has room for four at most and 60
  // pairs run over many lists.
  for (const Case c :
       {Case{std::uint64_t{1} << 30, 12, 12}, Case{64 * 1024, 60, 60}, Case{64 * 1024, 60, 37}}) {
    AviWriterOptions options;
    options.riff_limit = c.riff_limit;
    {
      MovieWriter written(path("written.avi"), shape, options);
      AviWriter& w = *written.writer;
      for (int i = 0; i < c.recorded; ++i) {
        const auto u = static_cast<std::uint64_t>(i);
        ASSERT_EQ(w.write(written.video_stream, u, 1, frame_pattern(kFrameBytes, i), true), AviResult::ok);
        ASSERT_EQ(w.write(written.audio_stream, u * 1470, 1470, sound(i), true), AviResult::ok);
      }
      EXPECT_EQ(w.close(), AviResult::ok);
    }
    {
      MovieWriter placed(path("placed.avi"), shape, options);
      AviWriter& w = *placed.writer;
      std::vector<PlannedChunk> chunks;
      // The plan must name the chunks in the order in which they are recorded later, since their
      // sizes and order decide the offsets. Picture i becomes entry 2i.
      for (int i = 0; i < c.frames; ++i) {
        chunks.push_back({placed.video_stream, kFrameBytes});
        chunks.push_back({placed.audio_stream, sound_bytes});
      }
      const AviPlan plan = w.plan(chunks);
      ASSERT_EQ(plan.data_at.size(), chunks.size());
      // Done before the threads start, so they write into space already set aside up to the plan's
      // end.
      w.reserve(plan.end);
      // Placed from the last frame back, by two threads, while the frames are recorded.
      std::vector<std::thread> placers;
      for (int t = 0; t < 2; ++t) {
        placers.emplace_back([&, t] {
          // The threads take every second frame: of 60, one places 59, 57 .. 1 and the other 58,
          // 56 .. 0, so no place is written twice. The index must stay signed for the loop to end
          // below 0.
          for (int i = c.frames - 1 - t; i >= 0; i -= 2) {
            const auto at = plan.data_at[2 * static_cast<std::size_t>(i)];
            EXPECT_EQ(w.write_at(at, frame_pattern(kFrameBytes, i)), AviResult::ok);
          }
        });
      }
      for (int i = 0; i < c.recorded; ++i) {
        const auto u = static_cast<std::uint64_t>(i);
        const auto at = plan.data_at[2 * u];
        // A place other than the planned one is refused, and the refusal changes nothing: the
        // right place is accepted straight after and the files still match.
        ASSERT_EQ(w.write_placed(placed.video_stream, u, 1, at + 2, kFrameBytes, true),
                  AviResult::bad_position);
        ASSERT_EQ(w.write_placed(placed.video_stream, u, 1, at, kFrameBytes, true), AviResult::ok);
        // The sound is planned but not placed; an ordinary write() has to land exactly in the
        // space the plan left for it.
        ASSERT_EQ(w.write(placed.audio_stream, u * 1470, 1470, sound(i), true), AviResult::ok);
      }
      // Joined before close(), as the threads may still be placing frames beyond the last recorded
      // one, and close() cuts the file there.
      for (auto& t : placers) t.join();
      // 180020 lies between the two limits used, so OpenDML is expected with 64 KiB and not with 1
      // GiB.
      EXPECT_EQ(w.is_open_dml(), c.riff_limit < kFrameBytes * 20);
      EXPECT_EQ(w.close(), AviResult::ok);
    }
    EXPECT_TRUE(testing::read_file(path("placed.avi")) == testing::read_file(path("written.avi")))
        << c.frames << " frames, " << c.recorded << " recorded, RIFF limit " << c.riff_limit;
  }
}

TEST_F(AviWriterTest, GapsAreFilledAndWritesBeforeTheEndRefused) {
  const std::string file = path("gaps.avi");
  MovieWriter movie(file, MovieShape{});
  AviWriter& w = *movie.writer;
  const auto frame = frame_pattern(64 * 3 * 48, 0);
  const std::vector<std::byte> sound(400, std::byte{0x55});
  ASSERT_EQ(w.write(movie.video_stream, 0, 1, frame, true), AviResult::ok);
  ASSERT_EQ(w.write(movie.audio_stream, 0, 100, sound, true), AviResult::ok);
  // Frames 1 and 2 were never written, and the writer has to fill them; likewise samples 100 to
  // 299 in the next call.
  ASSERT_EQ(w.write(movie.video_stream, 3, 1, frame, true), AviResult::ok);
  ASSERT_EQ(w.write(movie.audio_stream, 300, 100, sound, true), AviResult::ok);
  // The stream already ends at 4, so position 3 is taken.
  EXPECT_EQ(w.write(movie.video_stream, 3, 1, frame, true), AviResult::bad_position);
  // Starting before the end is enough for a refusal, even though samples 400 to 449 would be new.
  EXPECT_EQ(w.write(movie.audio_stream, 350, 100, sound, true), AviResult::bad_position);
  // The refused writes have added nothing to either length.
  EXPECT_EQ(w.length(movie.video_stream), 4u);
  EXPECT_EQ(w.length(movie.audio_stream), 400u);
  ASSERT_EQ(w.close(), AviResult::ok);

  const auto top = parse(file);
  ASSERT_EQ(top.size(), 1u);
  std::vector<std::uint32_t> video_sizes;
  std::vector<std::byte> audio;
  for (const RiffChunk& c : top[0].find(FourCC{"movi"})->children) {
    if (c.id == FourCC{"00dc"}) video_sizes.push_back(c.size);
    if (c.id == FourCC{"01wb"}) audio.insert(audio.end(), c.data.begin(), c.data.end());
  }
  EXPECT_EQ(video_sizes, (std::vector<std::uint32_t>{9216, 0, 0, 9216}));
  // 400 samples of 4 bytes: sound in bytes 0 to 399 and from 300 * 4 = 1200 on, zeros between. The
  // chunks are joined first, so the test does not fix how many of them carry the silence.
  std::vector<std::byte> expected(1600, std::byte{0});
  std::copy(sound.begin(), sound.end(), expected.begin());
  std::copy(sound.begin(), sound.end(), expected.begin() + 1200);
  EXPECT_EQ(audio, expected);
  // Only the empty frames are not key frames.
  const RiffChunk& idx1 = *top[0].find(FourCC{"idx1"});
  for (std::size_t e = 0; e + 16 <= idx1.size; e += 16) {
    const bool empty_frame = idx1.fourcc(e) == FourCC{"00dc"} && idx1.u32(e + 12) == 0;
    EXPECT_EQ(idx1.u32(e + 4), empty_frame ? 0u : 0x10u) << e / 16;
  }
}

TEST_F(AviWriterTest, BadInputIsAnsweredWithResults) {
  EXPECT_EQ(AviWriter::create(path("no/such/folder/x.avi")).result, AviResult::file_open);
  AviWriterOptions tiny;
  tiny.riff_limit = 1000;
  EXPECT_EQ(AviWriter::create(path("tiny.avi"), tiny).result, AviResult::invalid_argument);

  auto created = AviWriter::create(path("errors.avi"));
  ASSERT_EQ(created.result, AviResult::ok);
  AviWriter& w = *created.writer;
  int video = -1;
  int audio = -1;
  AviStreamInfo info;
  info.type = FourCC{"vids"};
  info.rate = 0;
  // The refused description leaves the writer usable: the same one with a rate is accepted next.
  EXPECT_EQ(w.create_stream(info, video), AviResult::invalid_argument);
  info.rate = 15;
  ASSERT_EQ(w.create_stream(info, video), AviResult::ok);
  AviStreamInfo sound;
  sound.type = FourCC{"auds"};
  sound.scale = 4;
  sound.rate = 176400;
  sound.sample_size = 4;
  ASSERT_EQ(w.create_stream(sound, audio), AviResult::ok);

  // Ten bytes cannot hold the 40-byte bitmap header that a video format starts with.
  const std::vector<std::byte> short_format(10);
  EXPECT_EQ(w.set_format(video, short_format), AviResult::bad_format);
  EXPECT_EQ(w.set_format(7, rgb24_header(16, 16).to_bytes()), AviResult::bad_stream);
  ASSERT_EQ(w.set_format(video, rgb24_header(16, 16).to_bytes()), AviResult::ok);
  const std::vector<std::byte> frame(16 * 16 * 3);
  // The sound stream has no format yet; nothing can be written until it has one.
  EXPECT_EQ(w.write(video, 0, 1, frame, true), AviResult::bad_format);
  ASSERT_EQ(w.set_format(audio, pcm16_format(2, 44100).to_bytes()), AviResult::ok);
  EXPECT_EQ(w.write(video, 0, 1, frame, true), AviResult::ok);

  // A fresh writer, because the first has taken data and its streams and formats are fixed from
  // then on.
  auto second = AviWriter::create(path("errors2.avi"));
  AviWriter& v = *second.writer;
  ASSERT_EQ(v.create_stream(info, video), AviResult::ok);
  ASSERT_EQ(v.create_stream(sound, audio), AviResult::ok);
  ASSERT_EQ(v.set_format(video, rgb24_header(16, 16).to_bytes()), AviResult::ok);
  ASSERT_EQ(v.set_format(audio, pcm16_format(2, 44100).to_bytes()), AviResult::ok);
  // One video write stands for one frame, so a count of 2 is refused.
  EXPECT_EQ(v.write(video, 0, 2, frame, true), AviResult::invalid_argument);
  // Six bytes are not a whole number of 4-byte samples; in the next call the size is whole, but
  // two samples would need eight bytes.
  EXPECT_EQ(v.write(audio, 0, 1, std::vector<std::byte>(6), true), AviResult::invalid_argument);
  EXPECT_EQ(v.write(audio, 0, 2, std::vector<std::byte>(4), true), AviResult::invalid_argument);
  // A position this far does not fit the 32-bit stream length. It is refused without filling a
  // gap, as the write at 0 below still succeeds.
  EXPECT_EQ(v.write(video, std::uint64_t{1} << 40, 1, frame, true), AviResult::bad_position);
  ASSERT_EQ(v.write(video, 0, 1, frame, true), AviResult::ok);
  // The first accepted write fixes the layout: no more streams and no new formats.
  EXPECT_EQ(v.create_stream(info, video), AviResult::wrong_state);
  EXPECT_EQ(v.set_format(video, rgb24_header(16, 16).to_bytes()), AviResult::wrong_state);
  EXPECT_EQ(v.close(), AviResult::ok);
  EXPECT_EQ(v.write(video, 1, 1, frame, true), AviResult::closed);
  // Closing again repeats the first answer, while writing after the close is refused.
  EXPECT_EQ(v.close(), AviResult::ok);
}

}  // namespace
}  // namespace psx::platform
