/*
 * Checks the XA ADPCM decoders against samples worked out by hand. GroupBytes packs filters,
 * ranges and nibbles into a sound group, which the tests decode alone or, through audio_sector, as
 * part of a whole sector; the last test builds block sectors directly. History objects and
 * DecoderState carry earlier samples from one unit, group or sector to the next, so the order of
 * decode calls and resets decides the result. Stereo groups go through both a reference and an
 * accelerated decoder, which differ on saturation and on filter 4.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "formats/xa_adpcm.h"

namespace psx::xa {
namespace {

// A sound group built by hand. The copies of the parameters that are not read are set to
// a decoy (filter 12, range 4) that would change every sample if it were used.
struct GroupBytes {
  std::array<std::uint8_t, kSoundGroupSize> bytes{};
  GroupBytes() {
    // The parameter that counts for unit u is at byte 4 + u, so bytes 4 to 11 stay free of the
    // decoy.
    for (int i : {0, 1, 2, 3, 12, 13, 14, 15}) bytes[i] = 0xC4;
  }
  GroupBytes& parameter(int unit, int filter, int range) {
    // The filter goes in the high nibble and the range in the low one: filter 1 with range 12 is
    // 0x1C. Neither is masked, so both must stay within 0 to 15.
    bytes[4 + unit] = static_cast<std::uint8_t>(filter << 4 | range);
    return *this;
  }
  GroupBytes& nibble(int unit, int j, int value) {
    // Sample j of all eight units shares one row of 4 bytes, two units to a byte. Unit 5, sample
    // 13 is in the high nibble of byte 16 + 52 + 2 = 70.
    std::uint8_t& b = bytes[16 + 4 * j + unit / 2];
    const auto n = static_cast<std::uint8_t>(value & 0x0F);
    // Only this unit's half is replaced, so the two units of a byte can be set in either order.
    b = (unit & 1) ? static_cast<std::uint8_t>((b & 0x0F) | n << 4)
                   : static_cast<std::uint8_t>((b & 0xF0) | n);
    return *this;
  }
  GroupBytes& all_nibbles(int unit, int value) {
    for (int j = 0; j < kSamplesPerUnit; ++j) nibble(unit, j, value);
    return *this;
  }
  XaSoundGroup view() const { return XaSoundGroup(bytes); }
};

using GroupPcm = std::array<std::int16_t, kSamplesPerGroup>;

TEST(XaSoundGroupLayout, ParametersFromByteFourOnAndNibblesByUnit) {
  GroupBytes g;
  for (int u = 0; u < 8; ++u) g.parameter(u, u % 5, 12 - u);
  // The 8 given to unit 5 does not fit a signed nibble and reads back as -8; its neighbour, unit
  // 4, must stay 0.
  g.nibble(0, 0, 7).nibble(1, 0, -8).nibble(6, 27, -1).nibble(7, 27, 3).nibble(5, 13, 8);
  const XaSoundGroup v = g.view();
  for (int u = 0; u < 8; ++u) {
    EXPECT_EQ(v.parameter(u).filter, u % 5);
    EXPECT_EQ(v.parameter(u).range, 12 - u);
  }
  EXPECT_EQ(g.bytes[16], 0x87);  // unit 0 low nibble, unit 1 high nibble of byte 0
  EXPECT_EQ(g.bytes[16 + 4 * 27 + 3], 0x3F);
  EXPECT_EQ(v.sample(0, 0), 7);
  EXPECT_EQ(v.sample(1, 0), -8);
  EXPECT_EQ(v.sample(6, 27), -1);
  EXPECT_EQ(v.sample(7, 27), 3);
  EXPECT_EQ(v.sample(5, 13), -8);
  EXPECT_EQ(v.sample(4, 13), 0);
}

TEST(XaMono, FilterZeroRangeZeroOnesGive4096) {
  GroupBytes g;
  for (int u = 0; u < 8; ++u) g.parameter(u, 0, 0).all_nibbles(u, 1);
  History h;
  GroupPcm out;
  decode_group_mono(g.view(), h, out);
  // A nibble is scaled by 4096 and then shifted right by the range, so 1 at range 0 gives 4096.
  for (auto s : out) ASSERT_EQ(s, 4096);
  EXPECT_EQ(h.s1, 8192);  // twice the output scale
}

// Filter 1 multiplies by 60/64: the doubled history rounds toward minus infinity and
// the output halves toward zero, so the negative run is not the mirror of the positive.
TEST(XaMono, FilterOneDecayRoundsHistoryDownAndOutputTowardZero) {
  GroupBytes g;
  // Only the last sample of the unit is set, so it is the history that the next unit starts from.
  // Units 0 and 2 use filter 0 and ignore what came before.
  g.parameter(0, 0, 0).nibble(0, 27, 1);   // ends with 4096
  g.parameter(1, 1, 12);                   // zeros
  g.parameter(2, 0, 0).nibble(2, 27, -1);  // ends with -4096
  g.parameter(3, 1, 12);
  History h;
  GroupPcm out;
  decode_group_mono(g.view(), h, out);
  EXPECT_EQ(out[27], 4096);
  EXPECT_EQ(out[83], -4096);
  const int positive[] = {3840, 3600, 3375, 3164, 2966};
  // The doubled history runs -8192, -7680, -7200, -6750, then -6328.125 is rounded to -6329 and
  // -5933.4 to -5934. Halving toward zero gives -3164 and -2967, where the positive run has 6328
  // and 5932, hence 3164 and 2966.
  const int negative[] = {-3840, -3600, -3375, -3164, -2967};
  for (int j = 0; j < 5; ++j) {
    EXPECT_EQ(out[28 + j], positive[j]) << j;
    EXPECT_EQ(out[84 + j], negative[j]) << j;
  }
}

// Left unit 0 drives its prediction past 32767, right unit 1 past -32768. The reference
// history keeps the unclamped value and stays saturated; the accelerated one keeps the
// saturated value and decays at once.
TEST(XaStereo, SaturationInReferenceAndAcceleratedDecoders) {
  GroupBytes g;
  g.parameter(0, 1, 0).nibble(0, 0, 7).nibble(0, 1, 7);
  g.parameter(1, 1, 0).nibble(1, 0, -8).nibble(1, 1, -8);
  History l, r;
  History16 al, ar;
  GroupPcm ref, fast;
  decode_group_stereo(g.view(), l, r, ref);
  decode_group_stereo_accelerated(g.view(), al, ar, fast);
  // The second left sample is 28672 + 28672 x 15/16 = 55552. The reference keeps that, so the next
  // value, 52080, still clamps; the accelerated decoder keeps 32767 and goes on to 30719.
  const int ref_left[] = {28672, 32767, 32767, 32767};
  const int ref_right[] = {-32768, -32768, -32768, -32768};
  const int fast_left[] = {28672, 32767, 30719, 28799};
  const int fast_right[] = {-32768, -32768, -30720, -28800};
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(ref[2 * j], ref_left[j]) << j;
    EXPECT_EQ(ref[2 * j + 1], ref_right[j]) << j;
    EXPECT_EQ(fast[2 * j], fast_left[j]) << j;
    EXPECT_EQ(fast[2 * j + 1], fast_right[j]) << j;
  }
  EXPECT_EQ(ref[2 * 10], 31075);  // 55552 x (15/16)^9, rounded down at each step
}

TEST(XaStereo, UnitPairsInterleaveAndKeepSeparateHistories) {
  GroupBytes g;
  for (int i = 0; i < 4; ++i) {
    g.parameter(2 * i, 0, 0).all_nibbles(2 * i, i + 1);
    g.parameter(2 * i + 1, 0, 4).all_nibbles(2 * i + 1, -(i + 1));
  }
  History l, r;
  GroupPcm out;
  decode_group_stereo(g.view(), l, r, out);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < kSamplesPerUnit; ++j) {
      // Each pair of units yields 28 left and right samples in turn, so pair i starts at index 56
      // x i. Range 4 on the right divides the step of 4096 by 16, giving 256.
      ASSERT_EQ(out[2 * (28 * i + j)], (i + 1) * 4096);
      ASSERT_EQ(out[2 * (28 * i + j) + 1], -(i + 1) * 256);
    }
  // Unlike in mono, the stereo history is held at output scale: 4 x 4096 is the last left sample
  // itself.
  EXPECT_EQ(l.s1, 4 * 4096);
  EXPECT_EQ(r.s1, -4 * 256);
}

TEST(XaParameters, OutOfRangeFilterActsAsZeroAndShiftStopsAtZero) {
  GroupBytes g;
  g.parameter(0, 0, 0).all_nibbles(0, 1);  // history 4096 before unit 2
  g.parameter(1, 0, 0).all_nibbles(1, 1);
  g.parameter(2, 5, 13).all_nibbles(2, 3);  // filter 5 -> 0, range 13 -> shift 0
  g.parameter(3, 4, 0).all_nibbles(3, 0);   // filter 4: 488/-240 in the reference only
  History l, r;
  History16 al, ar;
  GroupPcm ref, fast;
  decode_group_stereo(g.view(), l, r, ref);
  decode_group_stereo_accelerated(g.view(), al, ar, fast);
  // Index 28 is the first sample of units 2 and 3, where both earlier samples are 4096. A
  // prediction in unit 2 would show up as something other than 3.
  EXPECT_EQ(ref[2 * 28], 3);
  EXPECT_EQ(fast[2 * 28], 3);
  EXPECT_EQ(ref[2 * 28 + 1], (4096 * 488 - 4096 * 240) >> 8);  // 3968
  EXPECT_EQ(fast[2 * 28 + 1], 0);

  GroupBytes mono;
  mono.parameter(0, 15, 15).all_nibbles(0, -2);
  History h;
  GroupPcm out;
  decode_group_mono(mono.view(), h, out);
  EXPECT_EQ(out[0], -2);
}

std::vector<std::uint8_t> audio_sector(const std::array<GroupBytes, kGroupsPerSector>& groups) {
  // The filler lies outside the groups, before byte 24 and after byte 2327, so a decoder starting
  // at a wrong offset would pick it up.
  std::vector<std::uint8_t> s(2352, 0x5A);
  for (int g = 0; g < kGroupsPerSector; ++g)
    std::copy(groups[g].bytes.begin(), groups[g].bytes.end(), s.begin() + 24 + 128 * g);
  return s;
}

TEST(XaSector, EighteenGroupsFromOffset24MonoAndStereo) {
  std::array<GroupBytes, kGroupsPerSector> groups;
  for (int g = 0; g < kGroupsPerSector; ++g)
    for (int u = 0; u < 8; ++u) groups[g].parameter(u, 0, 0).all_nibbles(u, (g + u) % 8 - 4);
  const auto sector = audio_sector(groups);
  std::array<std::int16_t, kSamplesPerSector> pcm;
  DecoderState state;
  ASSERT_EQ(decode_sector(sector, false, state, pcm), kSamplesPerSector);
  for (int g = 0; g < kGroupsPerSector; ++g)
    for (int u = 0; u < 8; ++u)
      ASSERT_EQ(pcm[224 * g + 28 * u + 5], ((g + u) % 8 - 4) * 4096) << g << " " << u;

  for (auto path : {StereoDecoder::kReference, StereoDecoder::kAccelerated}) {
    state.reset();
    ASSERT_EQ(decode_sector(sector, true, state, pcm, path), kSamplesPerSector);
    for (int g = 0; g < kGroupsPerSector; ++g)
      for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(pcm[224 * g + 2 * (28 * i + 3)], ((g + 2 * i) % 8 - 4) * 4096);
        ASSERT_EQ(pcm[224 * g + 2 * (28 * i + 3) + 1], ((g + 2 * i + 1) % 8 - 4) * 4096);
      }
  }
  pcm.fill(7);
  // One byte short of the eighteenth group: nothing is decoded, and the 7 shows that the output is
  // left alone.
  EXPECT_EQ(decode_sector(std::span(sector).first(24 + 18 * 128 - 1), false, state, pcm), 0u);
  EXPECT_EQ(pcm[0], 7);
}

// After a seek the first sector decodes as if every history were 0.
TEST(XaSector, ResetForgetsEveryHistory) {
  std::array<GroupBytes, kGroupsPerSector> loud, quiet;
  for (int g = 0; g < kGroupsPerSector; ++g)
    for (int u = 0; u < 8; ++u) {
      loud[g].parameter(u, 0, 0).all_nibbles(u, 7);
      // With zero nibbles, filter 3 puts out nothing but the decay of earlier samples: silence
      // from a cleared state, sound after the loud sector.
      quiet[g].parameter(u, 3, 12).all_nibbles(u, 0);
    }
  const auto a = audio_sector(loud);
  const auto b = audio_sector(quiet);
  for (bool stereo : {false, true})
    for (auto path : {StereoDecoder::kReference, StereoDecoder::kAccelerated}) {
      std::array<std::int16_t, kSamplesPerSector> fresh, carried, after_reset;
      DecoderState state;
      decode_sector(b, stereo, state, fresh, path);
      state.reset();
      decode_sector(a, stereo, state, carried, path);
      // Overwrites the loud output, so the comparison concerns the quiet sector alone, decoded
      // with the history the loud one left.
      decode_sector(b, stereo, state, carried, path);
      EXPECT_NE(carried, fresh);
      decode_sector(a, stereo, state, after_reset, path);
      state.reset();
      decode_sector(b, stereo, state, after_reset, path);
      EXPECT_EQ(after_reset, fresh) << stereo;
    }
}

TEST(XaBlocks, DiscImageSectorsDecodeLeftAndRightIntoAlternateSlots) {
  std::vector<std::uint8_t> left(2048, 0x77), right(2048, 0x77);  // bytes before 368 unused
  for (int b = 0; b < kBlocksPerSector; ++b) {
    // All-zero blocks mean filter 0, range 0 and silence, so only the bytes set below contribute.
    std::fill(left.begin() + 368 + 16 * b, left.begin() + 384 + 16 * b, 0);
    std::fill(right.begin() + 368 + 16 * b, right.begin() + 384 + 16 * b, 0);
  }
  // Samples start at byte 2 of a block, low nibble first, so byte 15 holds samples 26 and 27.
  left[368 + 15] = 0x21;  // block 0: samples 26 and 27 are 1 and 2
  left[368 + 16] = 0x4C;  // block 1: filter 4, range 12, zeros
  right[368 + 2] = 0x0F;  // right block 0: sample 0 is -1
  std::array<std::int16_t, kBlockSectorPairSamples> pcm;
  DecoderState state;
  ASSERT_EQ(decode_block_sectors(left, right, state, pcm), kBlockSectorPairSamples);
  EXPECT_EQ(pcm[0], 0);
  EXPECT_EQ(pcm[1], -4096);
  EXPECT_EQ(pcm[2 * 26], 4096);
  EXPECT_EQ(pcm[2 * 27], 8192);
  // (16384 x 488 - 8192 x 240) >> 8 = 23552, halved; then (23552 x 488 - 16384 x 240) >> 8.
  EXPECT_EQ(pcm[2 * 28], 11776);
  // The history is at twice the output scale, so samples 26 and 27 enter as 8192 and 16384. This
  // second step gives 29536, halved to 14768.
  EXPECT_EQ(pcm[2 * 29], 14768);
  // One sector of the pair being a byte short is enough to refuse both.
  EXPECT_EQ(decode_block_sectors(std::span(left).first(2047), right, state, pcm), 0u);
}

}  // namespace
}  // namespace psx::xa
