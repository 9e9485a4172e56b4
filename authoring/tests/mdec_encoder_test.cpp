/*
 * Encodes generated pictures and checks the result mainly by decoding it again with a reference
 * decoder and measuring how far the pixels moved. The helpers build a picture, decode a frame to a
 * bitmap and score it in decibels, and the round-trip tests chain them in that order. Other tests
 * look at the encoded bytes themselves: the header fields, the empty result for arguments out of
 * range, and the search for a quantiser that meets a byte limit. The tests share no state, so they
 * can run in any order.
 */
#include "authoring/mdec_encoder.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "authoring/test_signals.h"
#include "authoring/tests/measures.h"
#include "formats/mdec_decoder.h"
#include "formats/sector.h"

namespace psx::authoring {
namespace {

// Returns a copy of the bitmap because the decoder that owns it ends with this call. The bitmap
// covers whole macroblocks, so it can be larger than the picture.
std::vector<std::uint8_t> decode(const RgbPicture& picture, std::span<const std::uint8_t> frame,
                                 int* macroblocks = nullptr) {
  psx::mdec::ReferenceDecoder decoder(picture.width, picture.height);
  decoder.decode_frame(frame);
  if (macroblocks) *macroblocks = decoder.macroblocks_decoded();
  return {decoder.bitmap().begin(), decoder.bitmap().end()};
}

// Rounds each side up to a multiple of 16 to match the decoder's bitmap: 250x190 becomes 256x192.
// A wrong height here would misplace every row, since rows are counted from the bottom.
double psnr(const RgbPicture& picture, const std::vector<std::uint8_t>& bitmap) {
  return testing::bitmap_psnr(picture, bitmap, (picture.width + 15) / 16 * 16,
                              (picture.height + 15) / 16 * 16);
}

// Takes a plain function pointer, so a lambda passed as `colour` must not capture anything.
RgbPicture filled(int w, int h, std::uint8_t (*colour)(int x, int y, int c)) {
  RgbPicture p(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) p.pixel(x, y)[c] = colour(x, y, c);
    }
  }
  return p;
}

struct RoundTripCase {
  int width, height, version, quantiser;
};

class MdecRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(MdecRoundTrip, DetailedPictureSurvivesTheReferenceDecoder) {
  const auto c = GetParam();
  const RgbPicture picture = test_picture(c.width, c.height, 17);
  auto frame = encode_mdec_picture(picture, c.quantiser, c.version);
  ASSERT_FALSE(frame.empty());
  int macroblocks = 0;
  const auto bitmap = decode(picture, frame, &macroblocks);
  // Partly covered macroblocks count as whole ones: 250x190 gives 16 * 12 = 192.
  EXPECT_EQ(macroblocks, ((c.width + 15) / 16) * ((c.height + 15) / 16));
  // 30 dB allows a mean squared error of about 65, or roughly 8 levels of 255 per component.
  EXPECT_GE(psnr(picture, bitmap), 30.0) << "frame of " << frame.size() << " bytes";

  // Every bit is inside the frame: what follows it in a sector must not matter.
  frame.insert(frame.end(), 64, 0xA5);
  EXPECT_EQ(decode(picture, frame), bitmap);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MdecRoundTrip,
                         ::testing::Values(RoundTripCase{320, 240, 2, 8}, RoundTripCase{320, 240, 3, 8},
                                           RoundTripCase{250, 190, 2, 8}, RoundTripCase{250, 190, 3, 8},
                                           RoundTripCase{640, 480, 3, 8}));

TEST(MdecEncoder, FlatColoursComeBackWithinTheFormatsSteps) {
  // Version 3 codes DC in steps of 4 (a whole level in Y, Cb and Cr); black cannot go
  // below 1 with a 10-bit DC.
  constexpr std::uint8_t kColours[][3] = {{0, 0, 0},   {255, 255, 255}, {128, 128, 128}, {255, 0, 0},
                                          {0, 255, 0}, {0, 0, 255},     {200, 60, 30},   {12, 200, 180}};
  for (int version : {2, 3}) {
    for (const auto& colour : kColours) {
      RgbPicture picture(24, 20);
      for (std::size_t i = 0; i < picture.rgb.size(); ++i) picture.rgb[i] = colour[i % 3];
      const auto bitmap = decode(picture, encode_mdec_picture(picture, 8, version));
      int worst = 0;
      double total = 0;
      for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
          // A 24x20 picture decodes to 32x32 with the bottom row first, so picture row 0 is bitmap
          // row 31. Pixels are four bytes in blue, green, red order, hence the `2 - c` below.
          const std::uint8_t* px = bitmap.data() + (static_cast<std::size_t>(31 - y) * 32 + x) * 4;
          for (int c = 0; c < 3; ++c) {
            const int e = std::abs(px[2 - c] - colour[c]);
            worst = std::max(worst, e);
            total += e;
          }
        }
      }
      SCOPED_TRACE(::testing::Message() << "v" << version << " colour " << int(colour[0]) << ","
                                        << int(colour[1]) << "," << int(colour[2]));
      EXPECT_LE(worst, 2);
      // The average runs over 1440 components. It catches a small shift of the whole picture that
      // the limit on the worst error would let through.
      EXPECT_LE(total / (3.0 * 24 * 20), version == 3 ? 1.5 : 1.0);
    }
  }
}

TEST(MdecEncoder, ExtremeContentUsesEscapesAndLargeDcSteps) {
  // One-pixel checkerboard: levels far beyond the code table. Black and white macroblocks:
  // version 3 DC differences of the largest sizes.
  const RgbPicture pixels =
      filled(32, 32, [](int x, int y, int) -> std::uint8_t { return ((x + y) & 1) ? 255 : 0; });
  const RgbPicture blocks =
      filled(64, 48, [](int x, int y, int) -> std::uint8_t { return ((x / 16 + y / 16) & 1) ? 255 : 0; });
  for (int version : {2, 3}) {
    // At 45 dB the mean squared error may be only about 2, so a clipped level or a wrong DC
    // difference would show.
    EXPECT_GE(psnr(pixels, decode(pixels, encode_mdec_picture(pixels, 1, version))), 45.0) << version;
    EXPECT_GE(psnr(blocks, decode(blocks, encode_mdec_picture(blocks, 1, version))), 45.0) << version;
  }
}

TEST(MdecEncoder, HeaderCarriesMarkerScaleAndVersion) {
  const RgbPicture picture = test_picture(48, 32, 3);
  for (int version : {0, 2, 3}) {
    for (int q : {1, 17, 63}) {
      const auto frame = encode_mdec_picture(picture, q, version);
      // Stops the test before the header is read from a frame shorter than its 8 bytes.
      ASSERT_GE(frame.size(), 8u);
      EXPECT_EQ(frame.size() % 4, 0u);
      const auto h = psx::mdec::read_frame_header(frame);
      EXPECT_EQ(h.marker, 0x3800);
      EXPECT_EQ(h.quantiser_scale, q);
      EXPECT_EQ(h.version, version);
      EXPECT_EQ(h.bitstream_offset, 8u);
    }
  }
  // These values lie just outside the accepted ones: scales 1 and 63 work above, while 0 and 64
  // must give an empty frame.
  for (auto [q, version] : {std::pair{0, 2}, std::pair{64, 2}, std::pair{8, 4}, std::pair{8, -1}}) {
    EXPECT_TRUE(encode_mdec_picture(picture, q, version).empty()) << q << " " << version;
  }
}

TEST(MdecEncoder, SizeTargetPicksTheFinestScaleThatFits) {
  // The transform is done once, and each encoding below reuses it with another scale or version.
  const TransformedPicture picture = TransformedPicture::from_rgb(test_picture(320, 240, 30));
  for (int version : {2, 3}) {
    for (std::size_t sectors : {3u, 5u, 9u}) {
      const std::size_t limit = sectors * kVideoPayloadSize;
      const EncodedFrame frame = encode_mdec_frame_to_fit(picture, limit, version);
      SCOPED_TRACE(::testing::Message() << "v" << version << ", " << sectors << " sectors");
      EXPECT_TRUE(frame.fits);
      EXPECT_LE(frame.bytes.size(), limit);
      EXPECT_EQ(frame.bytes, encode_mdec_frame(picture, frame.quantiser, version));
      // One step finer must overshoot the limit, or the search stopped too early. At the minimum
      // scale there is no finer step to try.
      if (frame.quantiser > kMinQuantiser) {
        EXPECT_GT(encode_mdec_frame(picture, frame.quantiser - 1, version).size(), limit);
      }
    }
  }
  // When even the coarsest scale is too big, the frame is still returned, with `fits` false, so
  // callers must check that flag.
  const EncodedFrame too_small = encode_mdec_frame_to_fit(picture, 100, 2);
  EXPECT_FALSE(too_small.fits);
  EXPECT_EQ(too_small.quantiser, kMaxQuantiser);
  EXPECT_FALSE(too_small.bytes.empty());
}

}  // namespace
}  // namespace psx::authoring
