/*
 * Checks sector classification, header parsing, the RIFF arithmetic, the joining of video sectors
 * into frames, and the MDEC code table. The make_ helpers build sectors in memory, VectorSource
 * hands them to assemble_frame one at a time, and CountingSink records the audio met on the way.
 * After a call, the tests look at the returned frame, the shared buffer, the sink and the source
 * position to see what was consumed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "formats/frame_assembly.h"
#include "formats/mdec_tables.h"
#include "formats/sector.h"

namespace psx {
namespace {

RawSector make_audio(std::uint8_t submode_bits = 0x64, std::uint8_t channel = 1) {
  RawSector s;
  XaSubheader{1, channel, submode_bits, 0x01}.store(s.bytes.data() + kSubheaderOffset);
  return s;
}

// The fill byte marks the payload, so a test can tell which sector landed where in the buffer. The
// frame size is 3000 whatever the sector count, and the default channel matches the movie of
// AssemblyFixture.
RawSector make_video(std::uint16_t index, std::uint16_t count, std::uint32_t frame, std::uint8_t fill,
                     std::uint8_t channel = 1) {
  RawSector s;
  XaSubheader{1, channel, 0x48, 0}.store(s.bytes.data() + kSubheaderOffset);
  StrSectorHeader h;
  h.status = StrSectorHeader::kStatus;
  h.type = StrSectorHeader::kTypeMdec;
  h.sector_index = index;
  h.sector_count = count;
  h.frame_number = frame;
  h.frame_size = 3000;
  h.width = 320;
  h.height = 240;
  h.store(s.user_data());
  std::fill(s.bytes.begin() + kVideoPayloadOffset, s.bytes.begin() + kVideoPayloadOffset + kVideoPayloadSize,
            fill);
  return s;
}

RawSector make_data() {
  RawSector s;
  XaSubheader{1, 1, 0x08, 0}.store(s.bytes.data() + kSubheaderOffset);
  return s;
}

class VectorSource : public SectorSource {
 public:
  explicit VectorSource(std::vector<RawSector> s) : sectors_(std::move(s)) {}
  // The pointer refers into sectors_, which does not change after construction, so it outlives
  // advance() but not the source. Past the last sector it is null, which is how the end is
  // signalled.
  const RawSector* current() override { return pos_ < sectors_.size() ? &sectors_[pos_] : nullptr; }
  void advance() override { ++pos_; }
  std::uint64_t position() const override { return pos_; }

 private:
  std::vector<RawSector> sectors_;
  std::size_t pos_ = 0;
};

class CountingSink : public AudioSectorSink {
 public:
  // Keeps the channel numbers in order of arrival, so a test sees both how many sectors were
  // queued and in which order.
  void queue_audio(const RawSector& s) override { channels.push_back(s.subheader().channel); }
  std::vector<int> channels;
};

TEST(SectorClassification, SubmodeRules) {
  // The expected results fit (submode & 0x7F) == 0x64. Thus 0xE4 passes because only bit 7 is
  // added, 0x65 fails on an extra bit 0, and 0x24 fails because bit 6 is missing.
  struct Case {
    std::uint8_t submode;
    bool audio;
  } cases[] = {{0x64, true},  {0xE4, true},  {0x65, false}, {0x66, false},
               {0x6C, false}, {0x74, false}, {0x24, false}, {0x48, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(is_audio_sector(make_audio(c.submode)), c.audio) << int(c.submode);
  }
  EXPECT_TRUE(is_video_sector(make_video(0, 1, 1, 0)));
  EXPECT_FALSE(is_video_sector(make_data()));
}

TEST(SectorHeaders, ParseAndStoreRoundTrip) {
  const RawSector v = make_video(2, 9, 70000, 0);
  const StrSectorHeader h = v.str_header();
  EXPECT_EQ(h.status, 0x0160);
  EXPECT_EQ(v.bytes[24], 0x60);
  EXPECT_EQ(v.bytes[25], 0x01);
  EXPECT_EQ(h.sector_index, 2);
  EXPECT_EQ(h.sector_count, 9);
  EXPECT_EQ(h.frame_number, 70000u);
  EXPECT_EQ(v.bytes[32], 0x70);  // frame number, little-endian at raw offset 32
  EXPECT_EQ(v.bytes[33], 0x11);
  EXPECT_EQ(v.bytes[34], 0x01);

  XaSubheader sh{0, 0, 0x64, 0x05};
  EXPECT_TRUE(sh.stereo());
  EXPECT_EQ(sh.sample_rate(), 18900);
}

TEST(RiffWrapper, HeaderAndSectorCount) {
  EXPECT_EQ(riff_sector_count(44 + 2352 * 100 + 1000), 100u);
  // One byte less than the 44-byte header must give 0, not a huge count from an unsigned
  // subtraction that wrapped.
  EXPECT_EQ(riff_sector_count(43), 0u);
  EXPECT_EQ(riff_sector_offset(3), 44u + 3 * 2352);
  const std::uint8_t good[] = {'R', 'I', 'F', 'F', 0};
  EXPECT_TRUE(is_riff_header(good));
  // The length leaves out the terminator, so "RIF" is a span of three bytes and tests the
  // too-short case.
  for (const char* bad : {"riff", "RIFX", "XIFF", "RIF"}) {
    EXPECT_FALSE(is_riff_header(
        std::span(reinterpret_cast<const std::uint8_t*>(bad), std::char_traits<char>::length(bad))))
        << bad;
  }
  // At 150 sectors a second, 10 sectors per frame give 15 frames; a count of 0 gives 0 instead of
  // a division by zero.
  EXPECT_EQ(frame_rate_from_sector_count(10), 15);
  EXPECT_EQ(frame_rate_from_sector_count(0), 0);
}

struct AssemblyFixture : ::testing::Test {
  MovieIdentity movie{1, 1, StrSectorHeader::kTypeMdec};
  // Room for three payloads, so a frame that declares four sectors does not fit.
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(3 * kVideoPayloadSize);
  CountingSink sink;
};

TEST_F(AssemblyFixture, JoinsPayloadsAndQueuesAudioOfAnyChannel) {
  VectorSource src({make_audio(0x64, 5), make_video(0, 2, 1, 0xAA), make_audio(0x64, 1),
                    make_video(1, 2, 1, 0xBB), make_data()});
  const AssembledFrame f = assemble_frame(src, movie, buffer, &sink);
  EXPECT_EQ(f.size, 3000u);
  EXPECT_EQ(f.collected, 2 * kVideoPayloadSize);
  ASSERT_TRUE(f.start_sector);
  // The audio sector at position 0 is passed over, so the frame starts at position 1.
  EXPECT_EQ(*f.start_sector, 1u);
  EXPECT_EQ(buffer[0], 0xAA);
  EXPECT_EQ(buffer[kVideoPayloadSize], 0xBB);
  EXPECT_EQ(sink.channels, (std::vector<int>{5, 1}));
  EXPECT_EQ(src.position(), 4u);  // the sector after the frame is current
}

TEST_F(AssemblyFixture, NoFrameCases) {
  struct Case {
    const char* name;
    std::vector<RawSector> sectors;
    std::size_t buffer_size;
  };
  const std::size_t enough = 3 * kVideoPayloadSize;
  // One stray sector is tolerated before or inside a frame, as the previous test shows, but two in
  // a row end the attempt. Each case reports failure as size 0.
  Case cases[] = {
      {"two audio sectors in a row inside a frame",
       {make_video(0, 2, 1, 0), make_audio(), make_audio(), make_video(1, 2, 1, 0)},
       enough},
      {"audio then data inside a frame",
       {make_video(0, 2, 1, 0), make_audio(), make_data(), make_video(1, 2, 1, 0)},
       enough},
      {"source ends before the frame is complete", {make_video(0, 3, 1, 0)}, enough},
      {"two sectors that cannot start a frame", {make_audio(), make_audio(), make_video(0, 1, 1, 0)}, enough},
      {"first sector of another channel", {make_video(0, 1, 1, 0, 2)}, enough},
      {"first sector not index 0", {make_video(1, 2, 1, 0)}, enough},
      {"frame larger than the buffer", {make_video(0, 4, 1, 0)}, enough},
      {"empty source", {}, enough},
  };
  for (auto& c : cases) {
    VectorSource src(c.sectors);
    buffer.assign(c.buffer_size, 0);
    EXPECT_EQ(assemble_frame(src, movie, buffer, &sink).size, 0u) << c.name;
  }
}

TEST_F(AssemblyFixture, FailingFirstSectorIsNotConsumed) {
  VectorSource src({make_video(1, 2, 1, 0)});
  EXPECT_EQ(assemble_frame(src, movie, buffer, &sink).size, 0u);
  EXPECT_EQ(src.position(), 0u);
}

TEST_F(AssemblyFixture, LastVideoSectorAtEndOfSourceCompletesFrame) {
  // The frame is complete once its last sector is taken, although current() is null from then on.
  // The size is the 3000 from the header, not the number of bytes gathered.
  VectorSource src({make_video(0, 1, 1, 0x11)});
  EXPECT_EQ(assemble_frame(src, movie, buffer, &sink).size, 3000u);
}

// The AC table must be prefix-free, and together with end of block, escape and the invalid
// run of twelve zeros it must cover every bit string (a typo shows up as a hole or overlap).
TEST(MdecTables, AcCodesArePrefixFreeAndComplete) {
  std::vector<mdec::Vlc> codes;
  for (const auto& c : mdec::kAcCodes) {
    const auto length = static_cast<std::uint8_t>(c.code.length + 1);  // with the sign bit
    for (unsigned sign = 0; sign < 2; ++sign)
      codes.push_back({static_cast<std::uint16_t>((c.code.bits << 1) | sign), length});
  }
  codes.push_back(mdec::kEndOfBlock);
  double kraft = 0;
  // A code of n bits takes up 2^-n of all bit strings, so a prefix-free set without holes sums to
  // 1. These are sums of powers of two, which a double holds exactly.
  for (const auto& c : codes) kraft += 1.0 / double(1u << c.length);
  // Escape, and twelve zeros, each take one code space of their own.
  kraft += 1.0 / 64 + 1.0 / 4096;
  EXPECT_DOUBLE_EQ(kraft, 1.0);
  // Added only after the sum, where its share was already counted as 1/64; the prefix check below
  // still needs it.
  codes.push_back(mdec::kEscape);
  for (std::size_t i = 0; i < codes.size(); ++i)
    for (std::size_t j = 0; j < codes.size(); ++j) {
      // Codes of equal length are compared too, which catches duplicates; only a code against
      // itself and a longer against a shorter one are skipped.
      if (i == j || codes[i].length > codes[j].length) continue;
      // Keeps the leading bits of the longer code: 1011 against a code of two bits is shifted by 2
      // and compared as 10.
      const unsigned prefix = codes[j].bits >> (codes[j].length - codes[i].length);
      EXPECT_NE(prefix, codes[i].bits) << i << " is a prefix of " << j;
    }
  EXPECT_EQ(mdec::kAcCodeCount, 111);
}

}  // namespace
}  // namespace psx
