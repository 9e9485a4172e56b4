/*
 * Probes, reads and seeks movies in RIFF files, raw CD files, one archive layout and a disc image.
 * open() finds the picture size, sound, rate and frame count; read_frame() then returns one
 * frame's bytes at a time, or 0 at the end, and queues the sound sectors it passes, which
 * decode_audio() hands out as PCM. Reading also notes where frames start, and seek() uses that
 * table or else an estimate. Expected frames and sound are computed from the sectors that were
 * written, without help from the source.
 */
#include "reelix/engine/movie_source.h"

#include <gtest/gtest.h>

#include <map>

#include "reelix/engine/tests/cd_rig.h"
#include "reelix/engine/tests/movie_fixtures.h"

namespace psx::reelix {
namespace {

using authoring::AudioStart;
using authoring::XaFormat;
using testing::author_sectors;
using testing::MovieShape;
using testing::submode_byte;
using testing::TempDir;
using testing::write_movie;
using Frames = std::vector<std::vector<std::uint8_t>>;

constexpr std::size_t kFrameBuffer = 256 * 1024;

Frames read_all(MovieSource& s) {
  Frames out;
  std::vector<std::uint8_t> buffer(kFrameBuffer);
  while (const std::size_t n = s.read_frame(buffer)) out.emplace_back(buffer.begin(), buffer.begin() + n);
  return out;
}

// What frame k must hold: the payloads of its video sectors, cut to its frame size.
Frames expected_frames(const std::vector<RawSector>& sectors) {
  // A map keeps the frames in the order of their numbers; within a frame, payloads are joined in
  // the order of the sectors in the file.
  std::map<std::uint32_t, std::vector<std::uint8_t>> by_number;
  std::map<std::uint32_t, std::uint32_t> sizes;
  for (const RawSector& s : sectors) {
    if (!is_video_sector(s)) continue;
    const StrSectorHeader h = s.str_header();
    auto& f = by_number[h.frame_number];
    f.insert(f.end(), s.video_payload().begin(), s.video_payload().end());
    sizes[h.frame_number] = h.frame_size;
  }
  Frames out;
  for (auto& [number, bytes] : by_number) {
    // The last sector of a frame may be filled up beyond the frame's data, and read_frame() does
    // not return that rest.
    bytes.resize(sizes[number]);
    out.push_back(bytes);
  }
  return out;
}

// A change to sectors reaches the file only through rewrite(), which keeps the same file name; the
// tests then open the source again.
struct Movie {
  TempDir dir{"reelix-source"};
  std::vector<RawSector> sectors;
  std::string path;
  explicit Movie(const MovieShape& shape = {}) : sectors(author_sectors(shape)) { rewrite(); }
  void rewrite() { path = write_movie(dir, "MOVIE.STR", sectors); }
};

// --- probing ----------------------------------------------------------------------------

TEST(MovieSourceProbe, RatesIntervalsAndFrameCounts) {
  struct Case {
    const char* name;
    MovieShape shape;
    std::uint32_t interval;
    int rate;
  };
  const std::vector<Case> cases = {
      {"stereo 37800", {}, 8, 15},
      // Whole audio sectors only: over 2 s of mono the duration comes out short; over 10 s
      // it does not.
      {"mono 18900, 2 s", {.audio = XaFormat{18900, false}}, 32, 16},
      {"mono 18900, 10 s", {.frames = 150, .audio = XaFormat{18900, false}}, 32, 15},
      {"mono 37800, 10 s", {.frames = 150, .audio = XaFormat{37800, false}}, 16, 15},
      {"no sound, 10 sectors a frame", {.audio = std::nullopt}, 16, 15},
      {"no sound, 7 sectors a frame", {.rate = {150, 7}, .audio = std::nullopt}, 16, 20},
  };
  for (const Case& c : cases) {
    Movie m(c.shape);
    MovieSource s;
    ASSERT_EQ(s.open(m.path, 0, 0), SourceError::kNone) << c.name;
    EXPECT_EQ(s.kind(), SourceKind::kRiffFile);
    EXPECT_EQ(s.has_audio(), c.shape.audio.has_value()) << c.name;
    if (c.shape.audio) {
      // At 150 sectors a second, stereo 37800 needs 37800 / 2016 = 18.75 sound sectors, one in 8.
      // Mono 18900 has 4032 samples in a sector and needs 4.6875, one in 32.
      EXPECT_EQ(s.audio_interval(), c.interval) << c.name;
      // One decoded sector is 8064 bytes either way: 2016 samples of two channels or 4032 of one,
      // at 2 bytes each.
      EXPECT_EQ(s.audio_buffer_size(), 8064u) << c.name;
      EXPECT_EQ(s.wave_format().channels, c.shape.audio->channels()) << c.name;
      EXPECT_EQ(s.wave_format().samples_per_second, static_cast<std::uint32_t>(c.shape.audio->sample_rate));
      EXPECT_EQ(s.wave_format().block_align, 2 * c.shape.audio->channels());
    } else {
      EXPECT_EQ(s.audio_buffer_size(), 0u) << c.name;
    }
    // For mono 18900 over 2 s, 37800 samples fill nine whole sectors of 4032, or 1.92 s, and 30 /
    // 1.92 = 15.6 comes out as 16. Over 10 s, 46 sectors last 9.81 s, and 150 / 9.81 = 15.3 gives
    // 15.
    EXPECT_EQ(s.frame_rate(), c.rate) << c.name;
    EXPECT_EQ(s.rate_divisor(), 1);
    EXPECT_EQ(s.frame_count(), static_cast<std::uint32_t>(c.shape.frames)) << c.name;
    EXPECT_EQ(s.end_sector(), m.sectors.size()) << c.name;  // the last video sector is the last sector
    EXPECT_EQ(s.picture_header().width, 64);
    EXPECT_EQ(s.picture_header().height, 48);
    EXPECT_EQ(s.picture_header().size_image, 64u * 48 * 4);
  }
}

TEST(MovieSourceProbe, RateFromSectorsPerFrame) {
  // The rates are 60 divided by a whole number, with 15 where the sector count gives no usable
  // rate. For 7 sectors, 150 / 7 = 21 and 60 / 21 is nearest to 3, so the rate is 60 / 3 = 20; for
  // 2 sectors, 75 comes down to 60.
  const std::pair<int, int> cases[] = {{0, 15}, {1, 15}, {2, 60}, {7, 20}, {10, 15}, {15, 10}, {200, 15}};
  for (const auto& [sectors, rate] : cases) EXPECT_EQ(frame_rate_from_sectors(sectors), rate) << sectors;
}

TEST(MovieSourceProbe, StartsAtTheSoundBeforeTheFirstPicture) {
  Movie m;
  ASSERT_TRUE(is_audio_sector(m.sectors[0]) && is_video_sector(m.sectors[1]));
  MovieSource s;
  ASSERT_EQ(s.open(m.path, 0, 0), SourceError::kNone);
  EXPECT_EQ(s.start_sector(), 0u);

  // An audio sector of another channel and file is no part of the movie.
  m.sectors[0].bytes[kSubheaderOffset] = 7;
  // File and channel both differ now from those of the video sectors, so the search for the start
  // must pass over this sound.
  m.sectors[0].bytes[kSubheaderOffset + 1] = 7;
  m.rewrite();
  ASSERT_EQ(s.open(m.path, 0, 0), SourceError::kNone);
  EXPECT_EQ(s.start_sector(), 1u);

  // A start value is taken as it is.
  ASSERT_EQ(s.open(m.path, 1, 0), SourceError::kNone);
  EXPECT_EQ(s.start_sector(), 1u);

  Movie after({.audio_start = AudioStart::AfterFirstPicture});
  ASSERT_EQ(s.open(after.path, 0, 0), SourceError::kNone);
  EXPECT_EQ(s.start_sector(), 0u);
}

TEST(MovieSourceProbe, RefusesWhatIsNoMovie) {
  MovieSource s;
  {
    Movie m;
    // The first non-video sector after the first picture sector becomes a data sector.
    std::size_t i = 1;
    while (is_video_sector(m.sectors[i])) ++i;
    submode_byte(m.sectors[i]) = submode::kData;
    m.rewrite();
    EXPECT_EQ(s.open(m.path, 0, 0), SourceError::kNotAudioSector);
    EXPECT_FALSE(s.is_open());
  }
  {
    Movie m;
    std::vector<RawSector> sound;
    for (const RawSector& sector : m.sectors)
      if (is_audio_sector(sector)) sound.push_back(sector);
    ASSERT_GE(sound.size(), 33u);
    m.sectors = sound;
    m.rewrite();
    EXPECT_EQ(s.open(m.path, 0, 0), SourceError::kNoVideoSector);
  }
  EXPECT_EQ(s.open("/nonexistent/MOVIE.STR", 0, 0), SourceError::kCannotOpen);
}

TEST(MovieSourceProbe, SoundThatDoesNotFitThePicturesLeavesTheCountUnknown) {
  Movie m;
  for (RawSector& sector : m.sectors)
    if (is_video_sector(sector) && sector.str_header().frame_number == 30) {
      StrSectorHeader h = sector.str_header();
      h.frame_number = 1000;  // 1000 frames in 2 s of sound
      h.store(sector.user_data());
    }
  m.rewrite();
  MovieSource s;
  ASSERT_EQ(s.open(m.path, 0, 0), SourceError::kNone);
  // The count is given up, and the rate cannot be taken from it either; it comes from the sectors
  // of the first frame instead.
  EXPECT_EQ(s.frame_count(), 0u);
  EXPECT_EQ(s.frame_rate(), 20);  // 8 sectors in the first frame: 150 / 8 = 18, 60 / 3 = 20
}

// --- reading ----------------------------------------------------------------------------

std::vector<std::int16_t> decoded_sound(const std::vector<RawSector>& sectors, bool stereo,
                                        xa::StereoDecoder decoder) {
  std::vector<std::int16_t> out;
  // One state serves the whole run, because each ADPCM sample is predicted from the ones before
  // it, also across sector borders.
  xa::DecoderState state;
  std::array<std::int16_t, xa::kSamplesPerSector> pcm;
  for (const RawSector& s : sectors)
    if (is_audio_sector(s)) {
      xa::decode_sector(s.bytes, stereo, state, pcm, decoder);
      out.insert(out.end(), pcm.begin(), pcm.end());
    }
  return out;
}

std::vector<std::int16_t> as_samples(std::span<const std::uint8_t> bytes) {
  std::vector<std::int16_t> out(bytes.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<std::int16_t>(read_le16(bytes.data() + 2 * i));
  return out;
}

TEST(MovieSourceRead, FramesAndSoundComeInStreamOrder) {
  Movie m;
  for (bool accelerated : {false, true}) {
    MovieSource s({.cd_files = nullptr, .accelerated_audio = accelerated});
    ASSERT_EQ(s.open(m.path, 0, 0), SourceError::kNone);
    std::vector<std::uint8_t> buffer(kFrameBuffer), pcm(s.audio_buffer_size());
    Frames frames;
    std::vector<std::int16_t> sound;
    while (const std::size_t n = s.read_frame(buffer)) {
      frames.emplace_back(buffer.begin(), buffer.begin() + n);
      // The sound is drained after each frame, since the queue holds only 32 sectors and would
      // drop older ones if the whole movie were read first.
      while (const std::size_t bytes = s.decode_audio(pcm)) {
        ASSERT_EQ(bytes, 8064u);
        const auto samples = as_samples(std::span(pcm).first(bytes));
        sound.insert(sound.end(), samples.begin(), samples.end());
      }
    }
    EXPECT_EQ(frames, expected_frames(m.sectors));
    // Both decoders are run over the same sectors; the expected sound must come from the decoder
    // chosen when the source was made, as their output need not be equal.
    EXPECT_EQ(sound,
              decoded_sound(m.sectors, true,
                            accelerated ? xa::StereoDecoder::kAccelerated : xa::StereoDecoder::kReference));
    EXPECT_EQ(s.frames_read(), 30u);
    // The frame table holds each frame's first sector.
    for (std::uint32_t k = 0; k < 30; ++k) {
      // The movie was opened from sector 0, so table entries are also indexes into m.sectors. The
      // table counts frames from 0, the headers from 1.
      const RawSector& first = m.sectors[s.frame_start_sector(k)];
      EXPECT_TRUE(is_video_sector(first) && first.str_header().frame_number == k + 1 &&
                  first.str_header().sector_index == 0)
          << k;
    }
  }
}

TEST(MovieSourceRead, TheSoundQueueKeepsTheNewest32Sectors) {
  Movie m;
  MovieSource s;
  ASSERT_EQ(s.open(m.path, 0, 0), SourceError::kNone);
  ASSERT_EQ(read_all(s).size(), 30u);
  std::vector<RawSector> sound;
  for (const RawSector& sector : m.sectors)
    if (is_audio_sector(sector)) sound.push_back(sector);
  ASSERT_GT(sound.size(), 32u);
  std::vector<std::uint8_t> pcm(8064);
  std::vector<std::int16_t> decoded;
  while (const std::size_t n = s.decode_audio(pcm)) {
    const auto samples = as_samples(std::span(pcm).first(n));
    decoded.insert(decoded.end(), samples.begin(), samples.end());
  }
  // Decoding the expected sound starts with an empty history at the first sector kept: the dropped
  // sectors were never decoded, so they leave no trace.
  const std::vector<RawSector> newest(sound.end() - 32, sound.end());
  EXPECT_EQ(decoded, decoded_sound(newest, true, xa::StereoDecoder::kReference));
}

TEST(MovieSourceRead, EndValueBeyondTheFileEndsAtTheFile) {
  Movie m;
  MovieSource s;
  // An end of 0 reads to the end of the file in the other tests; a value past it must be cut back
  // to it, not refused.
  ASSERT_EQ(s.open(m.path, 0, 100000), SourceError::kNone);
  EXPECT_EQ(read_all(s), expected_frames(m.sectors));
}

// --- seeking ----------------------------------------------------------------------------

TEST(MovieSourceSeek, ByEstimateAndByFrameTable) {
  Movie m;
  const Frames frames = expected_frames(m.sectors);
  MovieSource s;
  ASSERT_EQ(s.open(m.path, 0, 0), SourceError::kNone);
  std::vector<std::uint8_t> buffer(kFrameBuffer);
  const auto seek = [&](std::uint32_t f) {
    const std::size_t n = s.seek(f, buffer);
    return std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + n);
  };
  // There is no entry for frame 20 yet, so the next seek cannot use the table.
  ASSERT_EQ(s.frame_start_sector(20), MovieSource::kNoSector);
  EXPECT_EQ(seek(20), frames[20]);  // estimated
  // The count goes to f + 1, as if the movie had been read up to there, so a plain read continues
  // with frame 21.
  EXPECT_EQ(s.frames_read(), 21u);
  EXPECT_LE(s.audio_sectors_waiting(), 2u);  // only what frame 20 passed
  const std::size_t n = s.read_frame(buffer);
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + n), frames[21]);
  for (std::uint32_t f : {0u, 29u, 13u, 1u}) EXPECT_EQ(seek(f), frames[f]) << f;

  // start() goes back to the first frame, and the full read then enters the start of each frame in
  // the table.
  s.start();
  read_all(s);
  m.sectors.clear();  // the frame table alone must find the frames now
  EXPECT_EQ(seek(5), frames[5]);
  EXPECT_EQ(seek(5), frames[5]);
}

TEST(MovieSourceSeek, WithoutAFrameTheSearchReadsFromTheStart) {
  Movie m;
  const Frames frames = expected_frames(m.sectors);
  std::vector<std::uint8_t> buffer(kFrameBuffer);
  MovieSource s;
  ASSERT_EQ(s.open(m.path, 0, 0), SourceError::kNone);
  // Frames run from 0 to 29, so 30 exists nowhere. The seek falls back to the start and returns
  // frame 0 as a normal read would, hence one frame read.
  const std::size_t n = s.seek(30, buffer);  // past the last frame
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + n), frames[0]);
  EXPECT_EQ(s.frames_read(), 1u);

  // Unknown frame count: no estimate is possible.
  for (RawSector& sector : m.sectors)
    if (is_video_sector(sector) && sector.str_header().frame_number == 30) {
      StrSectorHeader h = sector.str_header();
      h.frame_number = 1000;
      h.store(sector.user_data());
    }
  m.rewrite();
  ASSERT_EQ(s.open(m.path, 0, 0), SourceError::kNone);
  ASSERT_EQ(s.frame_count(), 0u);
  const std::size_t again = s.seek(10, buffer);
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + again), frames[0]);
}

// --- the other kinds ----------------------------------------------------------------------

TEST(MovieSourceKinds, ARawCdFileReadsLikeTheRiffFile) {
  Movie m;
  authoring::DiscImageBuilder disc;
  disc.add_xa_file("/MOVIE/OPEN.STR", m.sectors);
  for (std::uint8_t mode : {std::uint8_t{1}, std::uint8_t{0}}) {
    testing::CdRig rig;
    rig.insert(testing::bin_sectors(disc));
    rig.aspi.raw_mode = mode;
    MovieSource s({.cd_files = raw_cd_files(rig.aspi)});
    // The drive letter is not part of the disc's names: this path must find /MOVIE/OPEN.STR.
    ASSERT_EQ(s.open("D:\\MOVIE\\OPEN.STR", 0, 0), SourceError::kNone) << int{mode};
    EXPECT_EQ(s.kind(), SourceKind::kRawCdFile);
    EXPECT_EQ(s.frame_count(), 30u);
    EXPECT_EQ(read_all(s), expected_frames(m.sectors)) << int{mode};
    if (mode == 0) {
      const std::size_t before = rig.drive->log().size();
      s.raw_block_size(false);
      s.raw_block_size(true);
      ASSERT_EQ(rig.drive->log().size(), before + 2);
      EXPECT_EQ(rig.opcodes().back(), 0x15);  // MODE SELECT
    }
  }
  MovieSource unavailable;
  EXPECT_EQ(unavailable.open("D:\\MOVIE\\OPEN.STR", 0, 0), SourceError::kCannotOpen);
}

// Sectors served from memory under one path, in place of a drive.
class MemoryCdFile final : public CdFile {
 public:
  MemoryCdFile(std::string path, const std::vector<RawSector>& sectors)
      : path_(std::move(path)), sectors_(sectors) {}
  bool open(std::string_view path) override { return open_ = path == path_; }
  bool seek(std::uint32_t sector) override {
    if (sector >= size()) return false;
    position_ = sector;
    return true;
  }
  std::uint32_t read(std::span<std::uint8_t> buffer, std::uint32_t n) override {
    // All or nothing: a read that would pass the end, or overflow the buffer, returns 0 and leaves
    // the position alone.
    if (buffer.size() < n * kRawSectorSize || position_ + n > sectors_.size()) return 0;
    for (std::uint32_t i = 0; i < n; ++i)
      std::copy(sectors_[position_ + i].bytes.begin(), sectors_[position_ + i].bytes.end(),
                buffer.begin() + i * kRawSectorSize);
    position_ += n;
    return n;
  }
  std::uint32_t size() const override { return open_ ? static_cast<std::uint32_t>(sectors_.size()) : 0; }
  void close() override { open_ = false; }
  void raw_block_size(bool) override {}

 private:
  std::string path_;
  // The sectors are held by reference, so the caller's vector must outlive this object.
  const std::vector<RawSector>& sectors_;
  bool open_ = false;
  std::uint32_t position_ = 0;
};

// The archive's own layout: an audio sector first, then frames of video sectors marked
// 0x48 whose byte 26 holds the frame's sector count, byte 25 the index within the frame
// and the 16-bit value at 30 the frames still to come.
struct SpbArchive {
  static constexpr int kFrames = 5;
  static constexpr int kSectorsPerFrame = 3;
  std::vector<RawSector> sectors;
  Frames frames;

  SpbArchive() {
    // A movie of the default shape starts with a sound sector, which is copied out before the
    // temporary movie goes.
    const RawSector audio = [] {
      Movie m;
      return m.sectors[0];
    }();
    sectors.push_back(audio);
    for (int f = 0; f < kFrames; ++f) {
      std::vector<std::uint8_t> frame;
      for (int k = 0; k < kSectorsPerFrame; ++k) {
        RawSector v{};
        XaSubheader{1, 1, 0x48, 0}.store(v.bytes.data() + kSubheaderOffset);
        v.bytes[25] = static_cast<std::uint8_t>(k);
        v.bytes[26] = kSectorsPerFrame;
        // Counts down from 4 in the first frame to 0 in the last, so the first frame's value plus
        // one is the frame count, 5.
        write_le16(v.bytes.data() + 30, static_cast<std::uint16_t>(kFrames - 1 - f));
        write_le16(v.bytes.data() + 32, 96);
        write_le16(v.bytes.data() + 34, 64);
        // The pattern depends on frame, sector and byte, so a swapped or missing sector shows up
        // in the comparison; it wraps at 256.
        for (std::size_t i = 0; i < kVideoPayloadSize; ++i)
          v.bytes[kVideoPayloadOffset + i] = static_cast<std::uint8_t>(f * 31 + k * 7 + i);
        frame.insert(frame.end(), v.video_payload().begin(), v.video_payload().end());
        sectors.push_back(v);
        if (k == 0) sectors.push_back(audio);  // sound inside a frame is queued
        if (k == 1) {
          RawSector data{};
          XaSubheader{1, 1, submode::kData, 0}.store(data.bytes.data() + kSubheaderOffset);
          sectors.push_back(data);  // anything else is passed over
        }
      }
      frames.push_back(frame);
    }
  }
};

TEST(MovieSourceKinds, SpbArchive) {
  SpbArchive archive;
  TempDir dir("reelix-spb");
  const std::string path = (dir / "ACE.SPB").string();
  // The local file holds a single byte, so the sectors can come only from MemoryCdFile.
  testing::write_bytes(path, {0});
  MovieSource s({.cd_files = [&] { return std::make_unique<MemoryCdFile>(path, archive.sectors); }});
  ASSERT_EQ(s.open(path, 0, static_cast<std::uint32_t>(archive.sectors.size())), SourceError::kNone);
  EXPECT_EQ(s.kind(), SourceKind::kSpbArchive);
  EXPECT_EQ(s.picture_header().width, 96);
  EXPECT_EQ(s.picture_header().height, 64);
  EXPECT_EQ(s.frame_count(), 5u);
  EXPECT_TRUE(s.has_audio());
  EXPECT_EQ(read_all(s), archive.frames);
  // The leading sound sector and one inside each of the 5 frames make 6, well within the queue's
  // 32.
  EXPECT_EQ(s.audio_sectors_waiting(), 1u + SpbArchive::kFrames);

  std::vector<std::uint8_t> buffer(kFrameBuffer);
  for (std::uint32_t f : {3u, 1u}) {
    // Opening again before each seek means that no frame has been read yet, so the seek has to
    // search. Frame 3 is the one whose field holds 4 - 3 = 1.
    s.close();
    ASSERT_EQ(s.open(path, 0, static_cast<std::uint32_t>(archive.sectors.size())), SourceError::kNone);
    const std::size_t n = s.seek(f, buffer);  // by the counting-down field
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + n), archive.frames[f]) << f;
  }

  testing::write_bytes(dir / "ACE.SPB", {});
  MovieSource elsewhere(
      {.cd_files = [&] { return std::make_unique<MemoryCdFile>("other", archive.sectors); }});
  EXPECT_EQ(elsewhere.open(path, 0, 10), SourceError::kCannotOpen);
}

// 2048-byte sectors in groups: a first sector whose byte 5 says how many follow, a second
// one marked 'J' when it is already video, and video sectors with an 8-byte header.
struct DiscImageMovie {
  static constexpr std::uint32_t kStart = 3;
  static constexpr std::uint32_t kGroup = 10;
  std::vector<std::uint8_t> bytes;
  Frames frames;
  std::vector<std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>>> sound;

  // Builds filler, then the groups, then filler again. Odd groups are marked, so their video
  // starts in the second sector and they give 9 video sectors instead of 8.
  explicit DiscImageMovie(int groups) {
    bytes.assign(kStart * 2048, 0xEE);
    for (int g = 0; g < groups; ++g) {
      const bool marked = g % 2 == 1;
      std::vector<std::vector<std::uint8_t>> group(kGroup, std::vector<std::uint8_t>(2048));
      for (std::uint32_t k = 0; k < kGroup; ++k)
        for (std::size_t i = 0; i < 2048; ++i)
          group[k][i] = static_cast<std::uint8_t>(g * 13 + k * 5 + i * 3);
      // Byte 5 is set after the pattern fill, which would overwrite it. Here 9 sectors follow the
      // first.
      group[0][5] = kGroup - 1;
      group[1][5] = marked ? 0x4A : 0x00;
      std::vector<std::uint8_t> frame;
      for (std::uint32_t k = marked ? 1 : 2; k < kGroup; ++k)
        frame.insert(frame.end(), group[k].begin() + 8, group[k].end());
      frames.push_back(frame);
      sound.emplace_back(group[0], group[1]);
      for (const auto& sector : group) bytes.insert(bytes.end(), sector.begin(), sector.end());
    }
    // The last sector's field gets groups - 1, which is 3 for 4 groups. It lies in the 8-byte
    // header, so the frames already collected stay valid.
    write_le16(bytes.data() + bytes.size() - 2048 + 6, static_cast<std::uint16_t>(groups - 1));
    // Filler after the movie shows that reading stops at the given length, not at the end of the
    // file.
    bytes.resize(bytes.size() + 5 * 2048, 0xEE);
  }
  std::uint32_t length() const { return static_cast<std::uint32_t>(frames.size()) * kGroup; }
};

TEST(MovieSourceKinds, DiscImage) {
  DiscImageMovie movie(4);
  TempDir dir("reelix-disc");
  const std::string path = (dir / "FF8DISC2.IMG").string();
  testing::write_bytes(path, movie.bytes);
  MovieSource s;
  // For a disc image the third argument is a length: 40 sectors from sector 3 on, not an end
  // sector.
  ASSERT_EQ(s.open(path, DiscImageMovie::kStart, movie.length()), SourceError::kNone);
  EXPECT_EQ(s.kind(), SourceKind::kDiscImage);
  EXPECT_EQ(s.picture_header().width, 320);
  EXPECT_EQ(s.picture_header().height, 224);
  EXPECT_EQ(s.wave_format().channels, 2);
  EXPECT_EQ(s.wave_format().samples_per_second, 44100u);
  EXPECT_EQ(s.wave_format().average_bytes_per_second, 176400u);
  EXPECT_EQ(s.frame_rate(), 4500);
  EXPECT_EQ(s.rate_divisor(), 299);
  EXPECT_EQ(s.frame_count(), 4u);
  // 11760 bytes are 2940 stereo samples of 4 bytes, 1/15 of a second at 44100.
  EXPECT_EQ(s.audio_buffer_size(), 11760u);

  std::vector<std::uint8_t> buffer(kFrameBuffer), pcm(11760);
  for (std::size_t f = 0; f < movie.frames.size(); ++f) {
    const std::size_t n = s.read_frame(buffer);
    EXPECT_EQ(n, (f % 2 == 1 ? 9u : 8u) * 2040u) << f;
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + n), movie.frames[f]) << f;
    ASSERT_EQ(s.decode_audio(pcm), 11760u);
    EXPECT_EQ(s.decode_audio(pcm), 0u);
  }
  EXPECT_EQ(s.read_frame(buffer), 0u);  // the movie's length is reached

  // The first pair of sound sectors as the block decoder gives it, from fresh histories.
  s.start();
  // The sound is queued by reading the frame, so a frame has to be read before decode_audio().
  s.read_frame(buffer);
  ASSERT_EQ(s.decode_audio(pcm), 11760u);
  xa::DecoderState state;
  std::array<std::int16_t, xa::kBlockSectorPairSamples> expected;
  xa::decode_block_sectors(movie.sound[0].first, movie.sound[0].second, state, expected);
  EXPECT_EQ(as_samples(pcm), std::vector<std::int16_t>(expected.begin(), expected.end()));

  const std::size_t n = s.seek(2, buffer);  // groups are taken to be 10 sectors
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + n), movie.frames[2]);
}

}  // namespace
}  // namespace psx::reelix
