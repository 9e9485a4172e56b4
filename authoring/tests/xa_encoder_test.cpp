/*
 * Encodes synthetic sound to XA sectors and decodes it again to measure how much of it survives.
 * Each round-trip case picks mono or stereo and a tone or a full-scale square wave, with its own
 * lowest accepted signal-to-noise ratio. Two further tests look at the encoded bytes themselves
 * and at input the encoder turns down.
 */
#include "authoring/xa_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "authoring/test_signals.h"
#include "authoring/tests/measures.h"
#include "formats/xa_adpcm.h"

namespace psx::authoring {
namespace {

// Decodes encoded sectors as a player would: one state carried from sector to sector.
std::vector<std::int16_t> decode_all(const std::vector<XaSectorData>& sectors, bool stereo,
                                     psx::xa::StereoDecoder which = psx::xa::StereoDecoder::kReference) {
  std::vector<std::int16_t> pcm;
  psx::xa::DecoderState state;
  std::array<std::uint8_t, kRawSectorSize> raw{};
  std::array<std::int16_t, psx::xa::kSamplesPerSector> out{};
  for (const XaSectorData& data : sectors) {
    // Only the user data is filled in; the sector's other bytes stay zero, and the channel layout
    // reaches the decoder as an argument.
    std::copy(data.begin(), data.end(), raw.begin() + kUserDataOffset);
    const std::size_t n = psx::xa::decode_sector(raw, stereo, state, out, which);
    // The count is in samples over both channels, not frames, so it can be used directly as a
    // length in the interleaved output.
    pcm.insert(pcm.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
  }
  return pcm;
}

PcmAudio loud_square(int channels, std::size_t frames) {
  PcmAudio pcm{37800, channels, {}};
  for (std::size_t i = 0; i < frames * channels; ++i) {
    // i / channels is the frame number, so both channels get the same value. The sign flips every
    // 60 frames, a period of 120 frames or 315 Hz at 37800 Hz.
    pcm.samples.push_back(((i / channels) / 60) % 2 ? 32767 : -32768);
  }
  return pcm;
}

struct XaCase {
  const char* name;
  bool stereo;
  bool loud;
  double min_snr;
};

class XaRoundTrip : public ::testing::TestWithParam<XaCase> {};

TEST_P(XaRoundTrip, ReferenceDecoderGivesTheSoundBack) {
  const auto c = GetParam();
  const int channels = c.stereo ? 2 : 1;
  // A partial last sector too, ending on a sound unit boundary.
  const std::size_t frames = 3 * 4032 / channels + 36 * 28;
  const PcmAudio pcm = c.loud ? loud_square(channels, frames) : test_tone(37800, channels, frames);
  const auto sectors = encode_xa_track(pcm, XaFormat{37800, c.stereo});
  // Mono gives 12096 + 1008 = 13104 samples and stereo (6048 + 1008) * 2 = 14112. At 4032 samples
  // a sector that is 3.25 and 3.5 sectors, so four in both cases.
  ASSERT_EQ(sectors.size(), 4u);
  const auto decoded = decode_all(sectors, c.stereo);
  // Fatal, because the silence check below starts at pcm.samples.size() and would begin past the
  // end of a shorter result.
  ASSERT_GE(decoded.size(), pcm.samples.size());
  EXPECT_GE(testing::snr_db(pcm.samples, decoded), c.min_snr);
  // The short last sector is completed with silence.
  EXPECT_TRUE(std::all_of(decoded.begin() + static_cast<std::ptrdiff_t>(pcm.samples.size()), decoded.end(),
                          [](std::int16_t v) { return v == 0; }));
  if (c.stereo) {
    // The encoder never leans on saturation, so the accelerated decoder agrees.
    EXPECT_EQ(decode_all(sectors, true, psx::xa::StereoDecoder::kAccelerated), decoded);
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, XaRoundTrip,
                         ::testing::Values(XaCase{"MonoTone", false, false, 40.0},
                                           XaCase{"StereoTone", true, false, 40.0},
                                           XaCase{"MonoFullScale", false, true, 20.0},
                                           XaCase{"StereoFullScale", true, true, 20.0}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(XaEncoder, SoundGroupsFollowTheLayout) {
  // 2016 stereo frames are 4032 samples, exactly one full sector.
  const auto sectors = encode_xa_track(test_tone(37800, 2, 2016), XaFormat{37800, true});
  ASSERT_EQ(sectors.size(), 1u);
  const XaSectorData& data = sectors[0];
  for (std::size_t g = 0; g < psx::xa::kGroupsPerSector; ++g) {
    const std::uint8_t* group = data.data() + g * psx::xa::kSoundGroupSize;
    for (int u = 0; u < 4; ++u) {
      // Both copies of every parameter; XA filters 0-3, ranges 0-12.
      EXPECT_EQ(group[u], group[4 + u]);
      EXPECT_EQ(group[8 + u], group[12 + u]);
      // The high four bits hold the filter and the low four the range, so the largest byte
      // accepted is 0x3C.
      for (std::uint8_t p : {group[u], group[8 + u]}) {
        EXPECT_LE(p >> 4, 3);
        EXPECT_LE(p & 0x0F, 12);
      }
    }
  }
  // 18 sound groups of 128 bytes take 2304 of the 2324 data bytes; the 20 left over must be zero.
  EXPECT_TRUE(std::all_of(data.end() - 20, data.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(XaEncoder, RefusesPcmOfAnotherChannelCount) {
  EXPECT_TRUE(encode_xa_track(test_tone(37800, 1, 4032), XaFormat{37800, true}).empty());
  // Here the channel counts agree and the rates do not: a mismatch in rate is refused by an empty
  // result too.
  EXPECT_TRUE(encode_xa_track(test_tone(37800, 2, 4032), XaFormat{44100, true}).empty());
}

}  // namespace
}  // namespace psx::authoring
