#include "zorvel/core/frame_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "authoring/mdec_encoder.h"
#include "authoring/test_signals.h"
#include "formats/mdec_decoder.h"
#include "testsupport/mdec_bit_writer.h"

namespace psx::zorvel {
namespace {

using testsupport::MdecBitWriter;
using testsupport::put_block;
constexpr DecoderKind kBoth[] = {DecoderKind::Integer, DecoderKind::Mmx};

// Decodes into a fresh window bitmap of the geometry; returns its bytes.
std::vector<std::uint8_t> decode_to_bitmap(DecoderKind kind, const std::vector<std::uint8_t>& frame,
                                           const PictureGeometry& g) {
  WindowBitmap bitmap;
  bitmap.create(g);
  BitmapTarget target(bitmap);
  decode_frame(FrameDecoder(kind), frame, g, target);
  return {bitmap.bytes().begin(), bitmap.bytes().end()};
}

TEST(ZorvelDecoder, FlatBlocksGiveTheirGrey) {
  struct Case {
    int luma_dc;
    int value;
  } cases[] = {{0, 128}, {16, 132}};
  for (const Case& c : cases) {
    MdecBitWriter w;
    put_block(w, 0);  // Cr
    put_block(w, 0);  // Cb
    for (int i = 0; i < 4; ++i) put_block(w, c.luma_dc);
    for (DecoderKind kind : kBoth) {
      const auto bytes = decode_to_bitmap(kind, w.frame(1, 2), PictureGeometry::from_size(16, 16, false));
      for (std::size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(bytes[i], c.value) << "dc " << c.luma_dc << " byte " << i << " kind " << int(kind);
    }
  }
}

// Above version 3 no DC bits are read: the DC is the predictor (0) and the AC codes that
// follow still count, as they would after an explicit DC of 0.
TEST(ZorvelDecoder, VersionAboveThreeReadsNoDcAndGoesOn) {
  MdecBitWriter v4, v2;
  for (int b = 0; b < 6; ++b) {
    v4.put("110 10");  // run 0 level +1, end of block
    v2.put(0, 10).put("110 10");
  }
  const auto g = PictureGeometry::from_size(16, 16, false);
  for (DecoderKind kind : kBoth) {
    const auto a = decode_to_bitmap(kind, v4.frame(4, 4), g);
    EXPECT_EQ(a, decode_to_bitmap(kind, v2.frame(4, 2), g));
    EXPECT_NE(a[0], 128);  // the AC level made it into the picture
  }
}

TEST(ZorvelDecoder, VersionThreePredictorsFollowComponentsAcrossMacroblocks) {
  MdecBitWriter w;
  // Macroblock 1: Cr +1, Cb size 0, Y0 +1, Y1 +1, Y2 -1, Y3 +1; macroblock 2: Cr size 0,
  // Cb -1, Y0 size 0. Each block then ends.
  w.put("01 1 10").put("00 10").put("00 1 10").put("00 1 10").put("00 0 10").put("00 1 10");
  w.put("00 10").put("01 0 10").put("100 10").put(0, 64);  // and 8 zero bytes
  const std::vector<std::uint8_t> frame = w.frame(1, 3);
  mdec::BitReader bits(frame, 8);
  mdec::DcPredictors dc;
  Coefficients z;
  const int expected[] = {4, 0, 4, 8, 4, 8, 4, -4, 8};
  for (int i = 0; i < 9; ++i) {
    read_block(bits, 3, mdec::kMacroblockComponents[static_cast<std::size_t>(i % 6)], dc, z);
    EXPECT_EQ(z[0], expected[i]) << "block " << i;
  }
}

TEST(ZorvelDecoder, PredictorsRestartWithEachFrame) {
  MdecBitWriter w;
  for (int mb = 0; mb < 2; ++mb) w.put("01 1 10 01 1 10 00 1 10 00 1 10 00 1 10 00 1 10");
  const auto frame = w.frame(2, 3);
  const auto g = PictureGeometry::from_size(16, 32, false);
  WindowBitmap bitmap;
  bitmap.create(g);
  BitmapTarget target(bitmap);
  const FrameDecoder decoder(DecoderKind::Integer);
  decode_frame(decoder, frame, g, target);
  const std::vector<std::uint8_t> first(bitmap.bytes().begin(), bitmap.bytes().end());
  decode_frame(decoder, frame, g, target);
  EXPECT_EQ(first, std::vector<std::uint8_t>(bitmap.bytes().begin(), bitmap.bytes().end()));
  // Within the frame the luma predictor kept rising: the lower macroblock is brighter.
  EXPECT_GT(first[0], first[first.size() - 1]);
}

TEST(ZorvelDecoder, BlockEndsAtTwelveZerosOrTheFirstCodePastSixtyThree) {
  struct Case {
    const char* name;
    const char* ac_bits;
    std::size_t consumed;  // bits after the DC
    int stored_at;         // zigzag position holding a level, or -1
    std::int16_t level;
  } cases[] = {
      {"twelve zeros, left unread", "000000000000 11", 0, -1, 0},
      {"escape to 63, then a code is read and not applied", "000001 111110 0000000101 110 10", 25, 63, 5},
      {"a run past 63 stores nothing; end of block still ends it", "000001 111111 0000000111 10", 24, -1, 0},
  };
  for (const Case& c : cases) {
    MdecBitWriter w;
    w.put(0, 10).put(c.ac_bits).put(0, 64);  // and 8 zero bytes
    const auto frame = w.frame(1, 2);
    mdec::BitReader bits(frame, 8);
    mdec::DcPredictors dc;
    Coefficients z;
    read_block(bits, 2, mdec::Component::kLuma, dc, z);
    EXPECT_EQ(bits.bit_position(), 64 + 10 + c.consumed) << c.name;
    for (int k = 1; k < 64; ++k)
      EXPECT_EQ(z[static_cast<std::size_t>(k)], k == c.stored_at ? c.level : 0) << c.name << " " << k;
  }
}

// The fast decoder's reader against the reference one: every block of random frames (dense
// and sparse in one bits, odd and short lengths, read far past the end) in every version
// gives the same coefficients and predictors, and nothing past the end it reports.
TEST(ZorvelDecoder, FastReaderReadsWhatTheReferenceReads) {
  std::mt19937 rng(11);
  for (int n = 0; n < 300; ++n) {
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(rng() % 3000));
    const bool sparse = n % 2 != 0;  // long codes, escapes and twelve zeros
    for (auto& b : frame) b = static_cast<std::uint8_t>(sparse ? rng() & rng() & rng() : rng());
    const int version = n % 6;
    mdec::BitReader reference(frame, 8);
    FrameBits fast(frame, 8);
    mdec::DcPredictors dc_reference, dc_fast;
    for (int block = 0; block < 6 * 400; ++block) {
      const mdec::Component component = mdec::kMacroblockComponents[static_cast<std::size_t>(block % 6)];
      Coefficients expected, actual{};
      read_block(reference, version, component, dc_reference, expected);
      struct Sink {
        Coefficients& z;
        void dc(std::int16_t v) { z[0] = v; }
        void ac(int k, std::int16_t level) { z[static_cast<std::size_t>(k)] = level; }
      } sink{actual};
      const int end = read_block(fast, version, component, dc_fast, sink);
      ASSERT_EQ(actual, expected) << "frame " << n << " block " << block;
      ASSERT_GE(end, 1);
      ASSERT_TRUE(end > 63 ||
                  std::all_of(expected.begin() + end, expected.end(), [](std::int16_t v) { return v == 0; }))
          << "frame " << n << " block " << block;
      ASSERT_TRUE(dc_fast.cr == dc_reference.cr && dc_fast.cb == dc_reference.cb &&
                  dc_fast.luma == dc_reference.luma)
          << "frame " << n << " block " << block;
    }
  }
}

// The fast decoder writes whole macroblocks straight into the window bitmap (also with line
// doubling) and through write_macroblock into other layouts: the same pixels either way.
TEST(ZorvelDecoder, FastPixelsAreTheSameStraightOrThroughWriteMacroblock) {
  std::mt19937 rng(3);
  std::vector<std::uint8_t> frame(3000);
  for (auto& b : frame) b = static_cast<std::uint8_t>(rng());
  frame[6] = 2;
  const FrameDecoder fast(DecoderKind::Mmx);
  for (bool vzoom : {false, true}) {
    const auto g = PictureGeometry::from_size(80, 32, vzoom);  // 5 x 2 macroblocks, doubled when asked
    WindowBitmap bitmap;
    bitmap.create(g);
    fast.decode(frame, g.mbw, g.mbh, bitmap.buffer());
    // Top-down, 4 bytes per pixel, narrower than the picture: nothing goes straight in.
    const int width = 70, rows = g.buffer_height();
    const std::size_t stride = 300;
    std::vector<std::uint8_t> surface(stride * static_cast<std::size_t>(rows), 0xEE);
    fast.decode(frame, g.mbw, g.mbh,
                {surface.data(), width, rows, stride, 4, RowOrder::TopDown, g.line_doubling});
    for (int row = 0; row < rows; ++row)
      for (int x = 0; x < width; ++x) {
        const std::uint8_t* a =
            &bitmap.bytes()[static_cast<std::size_t>(rows - 1 - row) * bitmap.stride() + 3 * x];
        const std::uint8_t* b =
            &surface[static_cast<std::size_t>(row) * stride + 4 * static_cast<std::size_t>(x)];
        ASSERT_TRUE(a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && b[3] == 0xEE)
            << "row " << row << " x " << x << " vzoom " << vzoom;
      }
  }
}

TEST(ZorvelDecoder, GeometryAndLineDoubling) {
  struct Case {
    int w, h;
    bool vzoom;
    int mbw, mbh, buffer_w, buffer_h, shown_h;
    bool doubled;
  } cases[] = {
      {320, 128, true, 20, 8, 320, 256, 256, true},
      {320, 160, true, 20, 10, 320, 160, 160, false},  // ratio 2.0
      {320, 128, false, 20, 8, 320, 128, 128, false},
      {296, 224, true, 19, 14, 304, 224, 224, false},
      {320, 0, true, 20, 0, 320, 0, 0, false},
  };
  for (const Case& c : cases) {
    const auto g = PictureGeometry::from_size(c.w, c.h, c.vzoom);
    EXPECT_EQ(g.mbw, c.mbw) << c.w << "x" << c.h;
    EXPECT_EQ(g.mbh, c.mbh) << c.w << "x" << c.h;
    EXPECT_EQ(g.buffer_width(), c.buffer_w) << c.w << "x" << c.h;
    EXPECT_EQ(g.buffer_height(), c.buffer_h) << c.w << "x" << c.h;
    EXPECT_EQ(g.shown_height(), c.shown_h) << c.w << "x" << c.h;
    EXPECT_EQ(g.line_doubling, c.doubled) << c.w << "x" << c.h;
  }
}

MacroblockRgb numbered_macroblock() {
  MacroblockRgb mb;
  for (int i = 0; i < 256; ++i) {
    mb.r[i] = static_cast<std::uint8_t>(i / 16);  // line
    mb.g[i] = static_cast<std::uint8_t>(i % 16);  // column
    mb.b[i] = 200;
  }
  return mb;
}

TEST(ZorvelDecoder, PixelsLandWhereEachBufferLayoutWantsThem) {
  const MacroblockRgb mb = numbered_macroblock();
  // Window bitmap, line doubling: picture row Y on buffer rows B-1-2Y and B-2-2Y.
  {
    std::vector<std::uint8_t> px(32 * 32 * 3, 0);
    const PictureBuffer t{px.data(), 32, 64, 32 * 3, 3, RowOrder::BottomUp, true};
    write_macroblock(mb, t, 1, 1);  // picture rows 16..31, columns 16..31
    for (int y = 16; y < 32; ++y)
      for (int row : {63 - 2 * y, 62 - 2 * y}) {
        const std::uint8_t* p = &px[static_cast<std::size_t>(row) * 96 + 16 * 3];
        EXPECT_EQ(p[0], 200);
        EXPECT_EQ(p[2], y - 16) << row;
        EXPECT_EQ(p[3 * 5 + 1], 5);
      }
    EXPECT_EQ(px[static_cast<std::size_t>(63 - 2 * 16) * 96 + 15 * 3], 0);  // left of the macroblock
  }
  // Full-screen surface: top-down, 4 bytes per pixel, its own stride; the fourth byte is
  // not written and columns beyond the width stay untouched.
  {
    const std::size_t stride = 100;
    std::vector<std::uint8_t> px(stride * 40, 0xEE);
    const PictureBuffer t{px.data(), 10, 40, stride, 4, RowOrder::TopDown, true};
    write_macroblock(mb, t, 0, 0);
    for (int y = 0; y < 16; ++y)
      for (int row : {2 * y, 2 * y + 1}) {
        const std::uint8_t* p = &px[static_cast<std::size_t>(row) * stride];
        EXPECT_EQ(p[4 * 9 + 1], 9);
        EXPECT_EQ(p[4 * 9 + 2], y);
        EXPECT_EQ(p[3], 0xEE);
        EXPECT_EQ(p[4 * 10], 0xEE);
      }
  }
}

// Both transforms against the exact orthonormal inverse DCT at the scale they share
// (output = IDCT(level x Q x scale) / 8), on coefficients whose dequantised values do not
// wrap. The integer decoder loses up to one unit to its >> 5 in dequantisation; the fast
// one keeps more bits but rounds in its butterflies.
TEST(ZorvelDecoder, BothTransformsFollowTheExactInverseDctWithinTheirRounding) {
  std::mt19937 rng(1);
  double worst[2] = {0, 0}, total[2] = {0, 0};
  int count = 0;
  for (int n = 0; n < 5000; ++n) {
    const std::uint16_t scale = static_cast<std::uint16_t>(1 + rng() % 10);
    Coefficients z{};
    z[0] = static_cast<std::int16_t>(static_cast<int>(rng() % 400) - 200);
    double f[64] = {z[0] * 32.0};  // the DC's quantiser entry 16, doubled as for AC
    for (std::size_t k = 1; k < 64; ++k) {
      if (rng() % 6) continue;
      const std::size_t r = mdec::kZigzagToRaster[k];
      const int limit = std::min(20, 16000 / (mdec::kBaseQuant[r] * scale));
      z[k] = static_cast<std::int16_t>(static_cast<int>(rng() % (2 * limit + 1)) - limit);
      f[r] = 2.0 * z[k] * mdec::kBaseQuant[r] * scale;
    }
    Block32 a;
    dequantize_integer(z, scale, a);
    idct_integer(a);
    Block16 b;
    dequantize_fast(z, scale, b);
    idct_aan_portable(b);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        double exact = 0;
        for (int v = 0; v < 8; ++v)
          for (int u = 0; u < 8; ++u)
            exact += (u ? 0.5 : std::sqrt(0.125)) * (v ? 0.5 : std::sqrt(0.125)) * f[v * 8 + u] *
                     std::cos((2 * x + 1) * u * M_PI / 16) * std::cos((2 * y + 1) * v * M_PI / 16);
        exact /= 16;
        const double errors[2] = {std::abs(a[static_cast<std::size_t>(y * 8 + x)] - exact),
                                  std::abs(b[static_cast<std::size_t>(y * 8 + x)] - exact)};
        for (int i = 0; i < 2; ++i) {
          worst[i] = std::max(worst[i], errors[i]);
          total[i] += errors[i];
        }
        ++count;
      }
  }
  EXPECT_LT(total[0] / count, 1.0);
  EXPECT_LT(worst[0], 8.0);
  EXPECT_LT(total[1] / count, 0.7);
  EXPECT_LT(worst[1], 5.0);
}

// Both decoders against the shared reference on a real picture with text and hard edges:
// different arithmetic, so only near, but a misplaced macroblock or a swapped colour
// would be far off.
TEST(ZorvelDecoder, AuthoredPictureMatchesTheReferenceDecoderClosely) {
  const int w = 64, h = 48;
  for (int version : {2, 3}) {
    const auto frame = authoring::encode_mdec_picture(authoring::test_picture(w, h, 3), 3, version);
    ASSERT_FALSE(frame.empty());
    mdec::ReferenceDecoder ref(w, h);
    ref.decode_frame(frame);
    const auto g = PictureGeometry::from_size(w, h, false);
    for (DecoderKind kind : kBoth) {
      const auto ours = decode_to_bitmap(kind, frame, g);
      double total = 0;
      int worst = 0;
      for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x)
          for (int c = 0; c < 3; ++c) {
            const int a = ours[static_cast<std::size_t>(row * w + x) * 3 + static_cast<std::size_t>(c)];
            const int b = ref.bitmap()[static_cast<std::size_t>(row) * ref.stride() +
                                       static_cast<std::size_t>(x * 4 + c)];
            total += std::abs(a - b);
            worst = std::max(worst, std::abs(a - b));
          }
      EXPECT_LT(total / (w * h * 3), 2.5) << "version " << version << " kind " << int(kind);
      EXPECT_LE(worst, 40) << "version " << version << " kind " << int(kind);
    }
  }
}

TEST(ZorvelDecoder, GarbageAndShortFramesDecodeEveryMacroblockWithoutFault) {
  std::mt19937 rng(5);
  const auto g = PictureGeometry::from_size(640, 480, true);
  WindowBitmap bitmap;
  bitmap.create(g);
  BitmapTarget target(bitmap);
  for (int n = 0; n < 40; ++n) {
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(rng() % 4000));
    for (auto& b : frame) b = static_cast<std::uint8_t>(rng());
    if (frame.size() > 6) frame[6] = static_cast<std::uint8_t>(n % 6);  // versions 0..5
    for (DecoderKind kind : kBoth) decode_frame(FrameDecoder(kind), frame, g, target);
  }
  SUCCEED();
}

}  // namespace
}  // namespace psx::zorvel
