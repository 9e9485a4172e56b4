// The ADPCM arithmetic of one audio sector, and the sound resampled to 44,100 Hz with
// its lead-in and its ending.
#include <gtest/gtest.h>

#include <map>

#include "vidmora/core/conversion_timing.h"
#include "vidmora/core/tests/movie_fixture.h"
#include "vidmora/core/xa_decoder.h"

namespace psx::vidmora {
namespace {

// Every group of the sector gets the same parameters and nibbles.
RawSector sector_of(std::uint8_t parameter, std::uint8_t nibbles, std::uint8_t coding) {
  RawSector s = testing::audio_sector(1, 1, coding);
  for (std::size_t g = 0; g < 18; ++g) {
    std::uint8_t* group = s.bytes.data() + 24 + 128 * g;
    std::fill(group, group + 16, parameter);
    std::fill(group + 16, group + 128, nibbles);
  }
  return s;
}

TEST(DecodeAudioSector, FlatNibblesAndFilterDecay) {
  AdpcmHistory h;
  DecodedAudio out;
  ASSERT_EQ(decode_audio_sector(sector_of(0x00, 0x11, 0x00), 1, 1, h, out), 1);
  for (auto v : out) ASSERT_EQ(v, 4096);

  // Filter 1 with zero input: each sample is the last times 0.9375 in the doubled history.
  AdpcmHistory::Channel c;
  EXPECT_EQ(decode_adpcm_sample(1, 12, 0, c), 1);
  c = {8192, 0};
  EXPECT_EQ(decode_adpcm_sample(0, 12, 1, c), 3840);  // 8192 x 61440 >> 16 = 7680, halved
  EXPECT_EQ(c.s1, 7680);
  EXPECT_EQ(c.s2, 8192);
  // Output clamps; the history keeps the whole value.
  c = {70000, 0};
  EXPECT_EQ(decode_adpcm_sample(7, 0, 1, c), 32767);
  EXPECT_GT(c.s1, 65535);
  c = {-70000, 0};
  EXPECT_EQ(decode_adpcm_sample(-8, 0, 1, c), -32768);
  // Negative values halve toward zero.
  c = {0, 0};
  EXPECT_EQ(decode_adpcm_sample(-1, 12, 0, c), -1);
  // Shifts above 12 are held at 12; filter bits above 5 are not looked at.
  c = {0, 0};
  EXPECT_EQ(decode_adpcm_sample(1, 15, 0, c), 1);
}

TEST(DecodeAudioSector, StereoUnitsAlternateLeftAndRight) {
  // Even units (low nibbles) left with 1, odd units right with -2.
  AdpcmHistory h;
  DecodedAudio out;
  ASSERT_EQ(decode_audio_sector(sector_of(0x0C, 0xE1, 0x01), 1, 1, h, out), 1);
  for (std::size_t i = 0; i < out.size(); i += 2) {
    ASSERT_EQ(out[i], 1);
    ASSERT_EQ(out[i + 1], -2);
  }
}

TEST(DecodeAudioSector, OnlySectorsOfTheTrackDecode) {
  AdpcmHistory h;
  DecodedAudio out;
  out.fill(7);
  RawSector other = sector_of(0, 0x11, 0);
  other.bytes[17] = 2;
  RawSector end_of_file = sector_of(0, 0x11, 0);
  end_of_file.bytes[18] = 0xE4;
  RawSector other_file = sector_of(0, 0x11, 0);
  other_file.bytes[16] = 9;
  for (const RawSector* s : {&other, &end_of_file, &other_file})
    EXPECT_EQ(decode_audio_sector(*s, 1, 1, h, out), 0);
  EXPECT_EQ(out[0], 7);
}

// Sector n decodes to the value n + 1 throughout, unless listed as failing.
struct FakeTrack {
  std::map<std::int32_t, bool> fails;
  std::vector<std::int32_t> fetched;
  AudioSectorFetch fetch() {
    return [this](std::int32_t n, DecodedAudio& out) {
      fetched.push_back(n);
      if (fails.count(n)) return 0;
      out.fill(static_cast<std::int16_t>(n + 1));
      return 1;
    };
  }
};

std::vector<std::int16_t> produce(SoundResampler& r, int frames) {
  std::vector<std::int16_t> all, one(static_cast<std::size_t>(r.samples_per_frame() * r.channels()));
  for (int f = 0; f < frames; ++f) {
    r.produce(one);
    all.insert(all.end(), one.begin(), one.end());
  }
  return all;
}

TEST(SoundResampler, SamplesPerFrameFollowTheFrameRate) {
  const std::map<int, int> expected = {{30, 1470}, {24, 1837}, {20, 2205},
                                       {15, 2940}, {12, 3675}, {10, 4410}};
  FakeTrack t;
  for (auto [rate, samples] : expected) {
    SoundResampler r({0, 8, 37800, 2, 1, 1}, rate, 1000, t.fetch());
    EXPECT_EQ(r.samples_per_frame(), samples) << rate;
  }
}

TEST(SoundResampler, StartsWithSilenceUntilTheFirstAudioSector) {
  FakeTrack t;
  SoundResampler r({150, 8, 37800, 2, 1, 1}, 30, 100000, t.fetch());
  const auto s = produce(r, 31);
  std::size_t first_sound = 0;
  while (first_sound < s.size() && s[first_sound] == 0) ++first_sound;
  EXPECT_EQ(first_sound, 2u * 44100u);  // 150 sectors at 150 a second: one second
  EXPECT_EQ(s[first_sound], 151);
}

TEST(SoundResampler, StepsThroughSectorsAtTheMovieRate) {
  // 2016 stereo pairs a sector at 37,800 Hz: 2352 output pairs per sector, give or take
  // the restart of each sector at its beginning.
  FakeTrack t;
  SoundResampler r({0, 8, 37800, 2, 1, 1}, 15, 100000, t.fetch());
  const auto s = produce(r, 4);
  const auto count = [&](std::int16_t v) { return static_cast<int>(std::count(s.begin(), s.end(), v) / 2); };
  EXPECT_NEAR(count(1), 2352, 2);
  EXPECT_NEAR(count(9), 2352, 2);
  EXPECT_EQ(t.fetched, (std::vector<std::int32_t>{0, 8, 16, 24, 32}));
  // Mono at 18,900 Hz: 4032 samples a sector last 9408 output samples.
  FakeTrack m;
  SoundResampler mono({0, 16, 18900, 1, 1, 1}, 15, 100000, m.fetch());
  const auto ms = produce(mono, 4);
  EXPECT_NEAR(static_cast<int>(std::count(ms.begin(), ms.end(), 1)), 9408, 3);
}

TEST(SoundResampler, EndedOrUndecodableSoundIsSilence) {
  // The last sector does not decode (an end-of-file mark fails the exact submode test), and
  // after the last sector there is none: both play as silence, not as the sector before.
  FakeTrack t;
  t.fails[16] = true;
  SoundResampler r({0, 8, 37800, 2, 1, 1}, 15, 24, t.fetch());
  const auto s = produce(r, 6);
  const std::size_t sector = 2 * 2352;
  EXPECT_EQ(s[sector / 2], 1);
  EXPECT_EQ(s[sector + sector / 2], 9);
  for (std::size_t i = 2 * sector + 8; i < s.size(); ++i) ASSERT_EQ(s[i], 0) << i;

  // A movie with a single audio sector has no interval: its sound ends after it.
  FakeTrack one;
  SoundResampler single({0, 0, 37800, 2, 1, 1}, 15, 1000, one.fetch());
  const auto ss = produce(single, 4);
  EXPECT_EQ(ss[100], 1);
  for (std::size_t i = sector + 8; i < ss.size(); ++i) ASSERT_EQ(ss[i], 0) << i;
  EXPECT_EQ(one.fetched, std::vector<std::int32_t>{0});
}

}  // namespace
}  // namespace psx::vidmora
