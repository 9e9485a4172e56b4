#include "formats/xa_adpcm_zorvel.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "formats/xa_adpcm.h"

namespace psx::xa::zorvel {
namespace {

using Groups = std::array<std::uint8_t, kSoundGroupsSize>;
using Pcm = std::array<std::int16_t, kSamplesPerSector>;

// Every unit of every group gets `parameter`, every nibble `nibble`.
Groups uniform_groups(std::uint8_t parameter, std::uint8_t nibble) {
  Groups g{};
  for (int group = 0; group < 18; ++group) {
    std::uint8_t* p = g.data() + group * 128;
    for (int i = 0; i < 16; ++i) p[i] = parameter;
    for (int i = 16; i < 128; ++i) p[i] = static_cast<std::uint8_t>(nibble | nibble << 4);
  }
  return g;
}

Pcm decode(const Groups& g, int channels, SoundHistory& h) {
  Pcm out{};
  decode_audio_sector(g, channels, h, out);
  return out;
}

TEST(ZorvelSound, SamplesPerSectorFollowTheChannelCount) {
  EXPECT_EQ(samples_per_sector(2), 2016u);
  EXPECT_EQ(samples_per_sector(1), 4032u);
}

TEST(ZorvelSound, FilterZeroRangeZeroGivesTheNibbleShiftedBy12) {
  SoundHistory h;
  for (int channels : {1, 2}) {
    const Pcm out = decode(uniform_groups(0x00, 1), channels, h);
    for (std::int16_t v : out) ASSERT_EQ(v, 4096);
  }
}

// Mono keeps its history at output scale: 4096 decays by 240/256 per sample, floor each
// time, where the reference mono decoder works on the doubled value.
TEST(ZorvelSound, MonoDecaysAtOutputScale) {
  Groups g = uniform_groups(0x10, 0);  // filter 1, range 0
  g[16] = 0x01;                        // unit 0, sample 0 = 1 -> 4096
  SoundHistory h;
  const Pcm out = decode(g, 1, h);
  std::int32_t expect = 4096;
  EXPECT_EQ(out[0], expect);
  for (int k = 1; k < 28; ++k) {
    expect = (expect * 240) >> 8;
    ASSERT_EQ(out[k], expect) << k;
  }
  // The doubled-history reference differs somewhere along the same decay.
  xa::History ref;
  std::array<std::int16_t, xa::kSamplesPerGroup> ref_out{};
  xa::decode_group_mono(xa::XaSoundGroup(std::span<const std::uint8_t, 128>(g.data(), 128)), ref, ref_out);
  bool differs = false;
  for (int k = 0; k < 28; ++k) differs |= ref_out[k] != out[k];
  EXPECT_TRUE(differs);
}

// With filters 0-3 and valid ranges, stereo is the reference stereo arithmetic.
TEST(ZorvelSound, StereoMatchesTheReferenceStereoDecoderOnValidGroups) {
  std::mt19937 rng(7);
  Groups g{};
  for (int group = 0; group < 18; ++group) {
    for (int i = 0; i < 128; ++i) g[group * 128 + i] = static_cast<std::uint8_t>(rng());
    for (int i = 0; i < 16; ++i)
      g[group * 128 + i] = static_cast<std::uint8_t>((rng() % 4) << 4 | (rng() % 13));
  }
  SoundHistory h;
  Pcm out{};
  for (int sector = 0; sector < 3; ++sector) out = decode(g, 2, h);
  xa::DecoderState ref;
  std::array<std::int16_t, xa::kSamplesPerSector> ref_out{};
  for (int sector = 0; sector < 3; ++sector)
    xa::decode_sound_groups(g, true, ref, ref_out, xa::StereoDecoder::kReference);
  for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], ref_out[i]) << i;
}

TEST(ZorvelSound, OnlyBitsFourAndFiveChooseTheFilter) {
  Groups a = uniform_groups(0x5C, 1), b = uniform_groups(0x1C, 1);  // filter 5 acts as 1
  SoundHistory ha, hb;
  EXPECT_EQ(decode(a, 2, ha), decode(b, 2, hb));
}

TEST(ZorvelSound, RangesAboveTwelveShiftByNothing) {
  SoundHistory h;
  const Pcm out = decode(uniform_groups(0x0F, 3), 1, h);
  for (std::int16_t v : out) ASSERT_EQ(v, 3);
}

// The output saturates; the history keeps the unclamped value, so the next prediction
// is made from it.
TEST(ZorvelSound, OutputClampsWhileTheHistoryDoesNot) {
  Groups g = uniform_groups(0x00, 0);
  SoundHistory h;
  h.left = {40000, 0};
  for (int i = 0; i < 16; ++i) g[i] = 0x10;  // group 0: filter 1
  const Pcm out = decode(g, 1, h);
  EXPECT_EQ(out[0], 32767);  // 40000 x 240 / 256 = 37500
  EXPECT_EQ(out[1], 32767);  // 35156
  EXPECT_EQ(out[2], 32767);  // 32958
  EXPECT_EQ(out[3], (32958 * 240) >> 8);
  h.left = {-40000, 0};
  EXPECT_EQ(decode(g, 1, h)[0], -32768);
}

TEST(ZorvelSound, HistoryCarriesAcrossSectorsPerChannel) {
  Groups first = uniform_groups(0x00, 0), second = uniform_groups(0x10, 0);
  first[kSoundGroupsSize - 1] = 0x21;  // last frame of units 6 and 7: left 1, right 2
  SoundHistory h;
  decode(first, 2, h);
  EXPECT_EQ(h.left.s1, 4096);
  EXPECT_EQ(h.right.s1, 8192);
  const Pcm out = decode(second, 2, h);
  EXPECT_EQ(out[0], 3840);  // 4096 x 240 / 256
  EXPECT_EQ(out[1], 7680);
}

}  // namespace
}  // namespace psx::xa::zorvel
