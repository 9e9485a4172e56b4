/*
 * Checks where the interleaver places pictures and sound, and what it writes into each sector.
 * Tests feed made-up frames through add_frame in playing order, then take the whole stream from
 * finish() and walk it by index, since a sector's index is its time slot. The fill bytes of frames
 * and tracks depend on position, so lost or swapped data shows up. With the default options a
 * frame's slot is 10 sectors and a sound track's period is 8, and most expected numbers follow
 * from those two.
 */
#include "authoring/interleaver.h"

#include <gtest/gtest.h>

#include "authoring/tests/measures.h"
#include "formats/frame_assembly.h"
#include "formats/sector.h"

namespace psx::authoring {
namespace {

// The byte pattern repeats every 256 bytes, while a sector carries 2016 bytes of a frame. Each
// payload therefore starts 32 higher than the one before (2016 x 7 mod 256), and neighbouring
// sectors cannot be swapped unnoticed.
std::vector<std::uint8_t> fake_frame(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> f(size);
  for (std::size_t i = 0; i < size; ++i) f[i] = static_cast<std::uint8_t>(seed + i * 7);
  return f;
}

// Every byte of a sector is channel x 16 + index, so one byte identifies it as long as a track has
// at most 16 sectors: the third sector of channel 5 is filled with 82.
AudioTrack track(std::uint8_t channel, std::size_t sectors) {
  AudioTrack t{channel, std::vector<XaSectorData>(sectors)};
  for (std::size_t i = 0; i < sectors; ++i) t.sectors[i].fill(static_cast<std::uint8_t>(channel * 16 + i));
  return t;
}

std::uint8_t submode_of(const RawSector& s) { return s.subheader().submode; }

// Records the channel of each sound sector that frame assembly passes on, in order of arrival.
class ChannelLog : public AudioSectorSink {
 public:
  void queue_audio(const RawSector& s) override { channels.push_back(s.subheader().channel); }
  std::vector<int> channels;
};

struct PeriodCase {
  int rate;
  bool stereo;
  std::size_t period;
  std::uint8_t coding;
};

class InterleavePeriod : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(InterleavePeriod, OneAudioSectorPerPeriodAndVideoBetween) {
  const auto c = GetParam();
  InterleaveOptions o;
  o.audio_format = {c.rate, c.stereo};
  EXPECT_EQ(static_cast<std::size_t>(o.audio_format.sector_period()), c.period);
  Interleaver il(o, {track(1, 6)});
  // Twenty frames cover 200 sectors. Even at a period of 32 the sixth sound sector falls at 160,
  // so every sector that is not sound must be video and no empty ones appear.
  for (int f = 0; f < 20; ++f) ASSERT_EQ(il.add_frame(fake_frame(7000, 1)), InterleaveError::None);
  const auto sectors = il.finish();
  std::size_t audio = 0;
  for (std::size_t i = 0; i < sectors.size(); ++i) {
    const bool expect_audio = i % c.period == 0 && i / c.period < 6;
    EXPECT_EQ(is_audio_sector(sectors[i]), expect_audio) << i;
    if (expect_audio) {
      ++audio;
      EXPECT_EQ(sectors[i].subheader().coding, c.coding);
      // The first data byte carries the track's sector index, which shows that sound is taken in
      // order with none skipped or repeated.
      EXPECT_EQ(sectors[i].bytes[kUserDataOffset], 1 * 16 + i / c.period);
    } else {
      EXPECT_TRUE(is_video_sector(sectors[i])) << i;
    }
  }
  EXPECT_EQ(audio, 6u);
}

// At 150 sectors a second, a 37800 Hz stereo sector of 2016 sample frames lasts 8 sectors. Halving
// the rate or the channel count doubles that, and doing both gives 32. In the coding byte, stereo
// sets 0x01 and 18900 Hz sets 0x04.
INSTANTIATE_TEST_SUITE_P(Formats, InterleavePeriod,
                         ::testing::Values(PeriodCase{37800, true, 8, 0x01},
                                           PeriodCase{37800, false, 16, 0x00},
                                           PeriodCase{18900, true, 16, 0x05},
                                           PeriodCase{18900, false, 32, 0x04}));

TEST(Interleaver, SectorHeadersAddressesAndFrameHeaders) {
  InterleaveOptions o;
  o.width = 304;
  o.height = 224;
  o.file_number = 3;
  o.video_channel = 2;
  o.start_lba = 60 * 75 - 150 - 3;  // addresses 00:59:72 .. 01:00:00 ...
  Interleaver il(o, {track(5, 3)});
  // The sizes need 3, 1 and 5 sectors; 2016 fills one payload exactly, which would expose an
  // off-by-one in the count.
  const std::vector<std::size_t> sizes = {5000, 2016, 9000};
  for (std::size_t i = 0; i < sizes.size(); ++i)
    ASSERT_EQ(il.add_frame(fake_frame(sizes[i], std::uint8_t(i))), InterleaveError::None);
  const auto sectors = il.finish();
  ASSERT_FALSE(sectors.empty());

  // Start 4347 plus the 150-sector lead is 4497 = 59 x 75 + 72, and three sectors later the
  // seconds carry into the minute. The bytes are BCD, so 59 is stored as 0x59.
  const std::uint8_t first_address[3] = {0x00, 0x59, 0x72};
  const std::uint8_t fourth_address[3] = {0x01, 0x00, 0x00};
  EXPECT_TRUE(std::equal(first_address, first_address + 3, sectors[0].bytes.begin() + 12));
  EXPECT_TRUE(std::equal(fourth_address, fourth_address + 3, sectors[3].bytes.begin() + 12));

  std::uint32_t frame = 0;
  std::uint16_t expected_index = 0;
  for (std::size_t i = 0; i < sectors.size(); ++i) {
    const RawSector& s = sectors[i];
    SCOPED_TRACE(i);
    EXPECT_TRUE(std::equal(kSyncPattern.begin(), kSyncPattern.end(), s.bytes.begin()));
    EXPECT_EQ(s.bytes[15], 2);
    // Mode 2 sectors hold the four subheader bytes twice in a row, and both copies must agree.
    EXPECT_TRUE(std::equal(s.bytes.begin() + 16, s.bytes.begin() + 20, s.bytes.begin() + 20));
    EXPECT_EQ(s.subheader().file, 3);
    if (!is_video_sector(s)) {
      EXPECT_EQ(s.subheader().channel, 5);
      continue;
    }
    const StrSectorHeader h = s.str_header();
    // Index 0 opens a new frame. Counting these openings gives the expected frame number, which
    // starts at 1, and the place in sizes, which starts at 0.
    if (h.sector_index == 0) {
      ++frame;
      expected_index = 0;
    }
    EXPECT_EQ(s.subheader().channel, 2);
    EXPECT_EQ(h.status, 0x0160);
    EXPECT_EQ(h.type, 0x8001);
    EXPECT_EQ(h.sector_index, expected_index++);
    EXPECT_LT(h.sector_index, h.sector_count);
    EXPECT_EQ(h.frame_number, frame);
    // The header gives the frame's own byte count, without the padding that fills its share of
    // sectors.
    EXPECT_EQ(h.frame_size, sizes[frame - 1]);
    EXPECT_EQ(h.width, 304);
    EXPECT_EQ(h.height, 224);
    // The rest of the header: the frame's first four bytes, then zeros.
    const auto data = fake_frame(sizes[frame - 1], std::uint8_t(frame - 1));
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 4, s.user_data() + 20));
    EXPECT_TRUE(std::all_of(s.user_data() + 24, s.user_data() + 32, [](std::uint8_t b) { return b == 0; }));
  }
  EXPECT_EQ(frame, 3u);
}

// Frame lengths in sectors, in order of the sector stream.
std::vector<std::size_t> frame_lengths(const std::vector<RawSector>& sectors) {
  std::vector<std::size_t> lengths;
  for (const RawSector& s : sectors) {
    // Only a frame's first sector is counted, and its length is the sector count stated in the
    // header.
    if (is_video_sector(s) && s.str_header().sector_index == 0)
      lengths.push_back(s.str_header().sector_count);
  }
  return lengths;
}

TEST(Interleaver, FramesTakeTheirShareOfTheSectors) {
  struct Case {
    AudioStart start;
    std::vector<std::size_t> lengths;
    std::size_t first_audio;
  };
  // 15 fps with 37800 Hz stereo: 10 sectors per frame, 1.25 of them sound.
  for (const Case& c : {Case{AudioStart::BeforeFirstPicture, {8, 9, 9, 9, 8, 9, 9, 9}, 0},
                        Case{AudioStart::AfterFirstPicture, {10, 8, 9, 9, 9, 8, 9, 9}, 10}}) {
    // With sound first, slots 0 to 9 hold sound at 0 and 8, leaving 8 for the picture, and slots
    // 10 to 19 hold it only at 16, leaving 9. Starting sound at 10 leaves the first frame all 10
    // slots and the second 8.
    InterleaveOptions o;
    o.audio_start = c.start;
    Interleaver il(o, {track(1, 10)});
    for (int f = 0; f < 8; ++f) {
      // The budget depends on the sectors already laid out, so it has to be asked before the frame
      // is added.
      EXPECT_EQ(il.next_frame_budget(), c.lengths[f]) << f;
      ASSERT_EQ(il.add_frame(fake_frame(3000, 0)), InterleaveError::None);
    }
    const auto sectors = il.finish();
    EXPECT_EQ(frame_lengths(sectors), c.lengths);
    for (std::size_t i = 0; i < sectors.size(); ++i) {
      // The first comparison must come first: the subtraction is unsigned and would wrap for
      // earlier sectors, making index 2 look like a sound slot.
      const bool audio_slot = i >= c.first_audio && (i - c.first_audio) % 8 == 0;
      EXPECT_EQ(is_audio_sector(sectors[i]), audio_slot) << i;
    }
  }
}

TEST(Interleaver, FrameSectorCountsFromDataOrGiven) {
  InterleaveOptions o;
  // Without padding a frame takes just the sectors its data needs, unless add_frame is given a
  // count.
  o.pad_frames = false;
  Interleaver il(o, {});
  ASSERT_EQ(il.add_frame(fake_frame(2017, 0)), InterleaveError::None);    // needs 2
  ASSERT_EQ(il.add_frame(fake_frame(100, 0), 9), InterleaveError::None);  // padded to 9
  // Two sectors hold 4032 bytes, so 4033 is the smallest size that must be refused.
  EXPECT_EQ(il.add_frame(fake_frame(4033, 0), 2), InterleaveError::FrameTooLarge);
  EXPECT_EQ(il.add_frame({}), InterleaveError::EmptyFrame);
  const auto sectors = il.finish();
  // The two refused frames leave no trace in the stream.
  EXPECT_EQ(frame_lengths(sectors), (std::vector<std::size_t>{2, 9}));
  // A frame running late (more data than its share) pushes later frames back and they
  // catch up by taking fewer sectors.
  InterleaveOptions padded;
  Interleaver late(padded, {});
  ASSERT_EQ(late.add_frame(fake_frame(14 * 2016, 0)), InterleaveError::None);
  // Two frames share 20 sectors and the first took 14, so 6 remain for the second.
  EXPECT_EQ(late.next_frame_budget(), 6u);
}

TEST(Interleaver, EndMarks) {
  struct Case {
    EndOfFileMark mark;
    bool audio_last;  // sound longer than the pictures
  };
  for (const Case& c : {Case{EndOfFileMark::LastAudioSector, false}, Case{EndOfFileMark::LastSector, false},
                        Case{EndOfFileMark::None, false}, Case{EndOfFileMark::LastSector, true}}) {
    InterleaveOptions o;
    o.end_of_file = c.mark;
    // Three frames end at sector 30. Three sound sectors lie at 0, 8 and 16, within the pictures,
    // while twelve run on to sector 88, well past them.
    Interleaver il(o, {track(1, c.audio_last ? 12 : 3)});
    for (int f = 0; f < 3; ++f) ASSERT_EQ(il.add_frame(fake_frame(9000, 0)), InterleaveError::None);
    const auto sectors = il.finish();
    std::size_t last_audio = 0, last_video = 0;
    for (std::size_t i = 0; i < sectors.size(); ++i) {
      if (is_audio_sector(sectors[i])) last_audio = i;
      if (is_video_sector(sectors[i])) last_video = i;
    }
    SCOPED_TRACE(static_cast<int>(c.mark));
    EXPECT_EQ(last_audio == sectors.size() - 1, c.audio_last);
    for (std::size_t i = 0; i < sectors.size(); ++i) {
      const std::uint8_t sm = submode_of(sectors[i]);
      const bool eof = (c.mark == EndOfFileMark::LastAudioSector && i == last_audio) ||
                       (c.mark == EndOfFileMark::LastSector && i == sectors.size() - 1);
      EXPECT_EQ((sm & submode::kEndOfFile) != 0, eof) << i;
      // The end-of-record mark belongs on the last video sector alone, whichever end-of-file mark
      // is chosen.
      EXPECT_EQ((sm & submode::kEndOfRecord) != 0, i == last_video) << i;
      // Marks never turn a sound sector into something players skip.
      if (i == last_audio) {
        EXPECT_TRUE(is_audio_sector(sectors[i]));
      }
      // After the last picture the sound keeps its timing with empty sectors between.
      if (i > last_video && !is_audio_sector(sectors[i])) {
        // The mask leaves out the top submode bit, end of file, which the check above already
        // covers.
        EXPECT_EQ(sm & 0x7F, submode::kForm2) << i;
      }
    }
  }
}

TEST(Interleaver, FramesReassembleWithEveryVideoMarking) {
  struct Case {
    VideoMarking marking;
    std::uint8_t submode;
  };
  // The submodes combine real time (0x40) with data (0x08) or video (0x02), and the last adds Form
  // 2 (0x20).
  for (const Case& c : {Case{VideoMarking::DataRealTime, 0x48}, Case{VideoMarking::VideoForm1, 0x42},
                        Case{VideoMarking::VideoForm2, 0x62}}) {
    InterleaveOptions o;
    o.video_marking = c.marking;
    o.end_of_file = EndOfFileMark::None;
    Interleaver il(o, {track(1, 8), track(4, 8)});  // two channels, 4 sectors apart
    const std::vector<std::size_t> sizes = {12000, 4000, 16000, 2016};
    for (std::size_t i = 0; i < sizes.size(); ++i)
      ASSERT_EQ(il.add_frame(fake_frame(sizes[i], std::uint8_t(9 * i))), InterleaveError::None);
    const auto sectors = il.finish();

    testing::VectorSource source(sectors);
    // Slot 0 holds sound, so the movie's identity is taken from sector 1, the first video sector.
    const MovieIdentity movie = MovieIdentity::from_sector(sectors[1]);
    ChannelLog log;
    std::vector<std::uint8_t> buffer(20 * kVideoPayloadSize);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      // Each call goes on from where the source stopped, so frames must come back in the order
      // they were added, with their sound sectors going to the log.
      const AssembledFrame f = assemble_frame(source, movie, buffer, &log);
      ASSERT_EQ(f.size, sizes[i]) << i;
      const auto data = fake_frame(sizes[i], std::uint8_t(9 * i));
      EXPECT_TRUE(std::equal(data.begin(), data.end(), buffer.begin())) << i;
    }
    std::size_t video = 0;
    for (const RawSector& s : sectors) {
      if (is_video_sector(s)) {
        ++video;
        // The last video sector also carries end of record, which is masked out before comparing
        // the marking.
        EXPECT_EQ(submode_of(s) & ~submode::kEndOfRecord, c.submode);
      }
    }
    EXPECT_GT(video, 0u);
    // Both channels' sound reached the queue, alternating.
    ASSERT_GE(log.channels.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(log.channels[i], i % 2 ? 4 : 1);
  }
}

TEST(Interleaver, AudioOnlyStreamKeepsEachChannelsTiming) {
  InterleaveOptions o;
  o.audio_format = {18900, false};  // one sector in 32
  InterleaveError error = InterleaveError::None;
  // Three tracks divide the period of 32 into steps of 10 (32 / 3 rounded down), so they start at
  // 0, 10 and 20 and repeat every 32. Channel 2 has only two sectors, so the third round stops at
  // 74 and the stream is 75 sectors long.
  const auto sectors = interleave_audio(o, {track(0, 3), track(1, 3), track(2, 2)}, &error);
  ASSERT_EQ(error, InterleaveError::None);
  std::vector<std::pair<std::size_t, int>> audio;
  for (std::size_t i = 0; i < sectors.size(); ++i) {
    if (is_audio_sector(sectors[i])) audio.emplace_back(i, sectors[i].subheader().channel);
  }
  const std::vector<std::pair<std::size_t, int>> expected = {{0, 0},  {10, 1}, {20, 2}, {32, 0},
                                                             {42, 1}, {52, 2}, {64, 0}, {74, 1}};
  EXPECT_EQ(audio, expected);
  EXPECT_EQ(sectors.size(), 75u);
}

TEST(Interleaver, RejectsUnusableSetups) {
  InterleaveOptions o;
  std::vector<AudioTrack> nine;
  // A period in the default format has 8 sectors, too few to give nine tracks a slot each.
  for (std::uint8_t c = 0; c < 9; ++c) nine.push_back(track(c, 1));
  EXPECT_EQ(Interleaver(o, nine).error(), InterleaveError::TooManyChannels);
  EXPECT_EQ(Interleaver(o, {track(2, 1), track(2, 1)}).error(), InterleaveError::DuplicateChannel);
  InterleaveOptions bad_rate;
  bad_rate.frame_rate = {0, 1};
  EXPECT_EQ(Interleaver(bad_rate, {}).error(), InterleaveError::BadFrameRate);
  InterleaveOptions bad_audio;
  bad_audio.audio_format.sample_rate = 44100;
  Interleaver il(bad_audio, {track(1, 1)});
  EXPECT_EQ(il.error(), InterleaveError::BadAudioFormat);
  // The constructor keeps its error instead of throwing. Later add_frame calls return the same
  // error and finish() gives an empty stream, so a caller may check at any of these points.
  EXPECT_EQ(il.add_frame(fake_frame(10, 0)), InterleaveError::BadAudioFormat);
  EXPECT_TRUE(il.finish().empty());
}

}  // namespace
}  // namespace psx::authoring
