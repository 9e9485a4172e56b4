// Vidmora's frame decoder: its DC size codes, error recovery, header variants, gamma, the
// two paths on authored pictures, and the output picture with size correction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "authoring/mdec_encoder.h"
#include "authoring/test_signals.h"
#include "testsupport/block_readers_in_step.h"
#include "testsupport/mdec_bit_writer.h"
#include "vidmora/core/frame_decoder.h"
#include "vidmora/core/mdec_block.h"
#include "vidmora/core/mdec_block_fast.h"
#include "vidmora/core/output_picture.h"

namespace psx::vidmora {
namespace {

using testsupport::MdecBitWriter;

// The outcome of one DC read. bits_used is kept even for a failed read, because the position a
// failure leaves behind decides where reading goes on.
struct DcResult {
  bool ok;
  std::int16_t value;
  std::uint64_t bits_used;
};

// Only component c gets the given predictor; the others keep their initial one. The encoded bytes
// stay in a local for as long as the reader works on them.
DcResult read_dc_of(const MdecBitWriter& w, int version, Component c, std::int16_t predictor = 0) {
  const auto bytes = w.bytes();
  BitReader bits(bytes);
  DcPredictors dc;
  dc.of(c) = predictor;
  std::int16_t value = 0;
  const bool ok = read_dc(bits, version, c, dc, value);
  return {ok, value, bits.bit_position()};
}

// Version 3 reads a size code, then that many bits, and adds four times the difference to the
// predictor: "00 0" is luma size 1 with bit 0, so 100 - 4 = 96 after 3 bits. Below version 3 the
// ten bits are the value itself and the predictor of 100 plays no part, so 0000000111 gives 7.
TEST(DcCoefficient, SizeCodesOfThisDecoder) {
  struct Case {
    const char* bits;
    int version;
    Component component;
    bool ok;
    std::int16_t value;  // predictor starts at 100
    std::uint64_t used;
  };
  const Case cases[] = {
      {"100", 3, Component::kLuma, true, 100, 3},                                 // size 0 repeats
      {"00 0", 3, Component::kLuma, true, 96, 3},                                 // size 1, bit 0: -1
      {"00 1", 3, Component::kLuma, true, 104, 3},                                // size 1, bit 1: +1
      {"00", 3, Component::kCr, true, 100, 2},                                    // chroma size 0
      {"1111111110 10000000000", 3, Component::kLuma, true, 100 + 4 * 1024, 21},  // luma size 11
      {"11111111110 00000000000", 3, Component::kCb, true, 100 - 4 * 2047, 22},   // chroma size 11
      {"1111111111 1111", 3, Component::kLuma, false, 0, 14},                     // never matches
      {"11111111111 111", 3, Component::kCr, false, 0, 14},
      {"1000000000", 2, Component::kLuma, true, -512, 10},  // 10 bits, sign-extended
      {"0000000111", -3, Component::kCb, true, 7, 10},      // negative versions too
      {"0000000111", 4, Component::kCb, false, 0, 0},       // above 3: nothing read
  };
  for (const auto& c : cases) {
    MdecBitWriter w;
    w.put(c.bits);
    const auto r = read_dc_of(w, c.version, c.component, 100);
    EXPECT_EQ(r.ok, c.ok) << c.bits;
    // The 0 in the failing rows only fills the column, so the value is compared on success alone.
    // The bit count holds for both: an unmatched code has still used 14 bits, a refused version
    // none.
    if (c.ok) {
      EXPECT_EQ(r.value, c.value) << c.bits;
    }
    EXPECT_EQ(r.bits_used, c.used) << c.bits;
  }
}

// read_block_fast against read_block, Vidmora's DC rules included.
TEST(FastReading, BlocksEqualTheOneCodeReader) {
  // The versions cover the three DC cases: 2 and -1 with ten raw bits, 3 with size codes, and 4,
  // where the DC is refused before a bit is read.
  testsupport::expect_readers_in_step(
      7, {2, 3, 3, -1, 4},
      [](BitReader& bits, int version, Component c, DcPredictors& dc, testsupport::StoringSink& sink) {
        return read_block(bits, version, c, dc, sink);
      },
      [](StreamBits& bits, int version, Component c, DcPredictors& dc, testsupport::StoringSink& sink) {
        return read_block_fast(bits, version, c, dc, sink);
      });
}

// A macroblock of six DC-only blocks (version 2): 10-bit DC then end of block.
void put_flat_macroblock(MdecBitWriter& w, int luma_dc, int chroma_dc = 0) {
  // Blocks 0 and 1 are the two chroma blocks and 2 to 5 the luma ones, so the default chroma DC of
  // 0 makes a grey.
  for (int b = 0; b < 6; ++b) testsupport::put_block(w, b < 2 ? chroma_dc : luma_dc);
}

// Its first block has a DC, then a code of twelve zeros.
void put_bad_macroblock(MdecBitWriter& w) { w.put(0, 10).put("000000000000"); }

// Copies one macroblock out of the top row of macroblocks: 16 pixels of 4 bytes make 64 bytes, so
// macroblock 2 starts at byte 128 of each row. Being a copy, it still holds the old picture after
// the next decode_frame.
Tile tile_of(const FrameDecoder& d, int mb_x) {
  Tile t;
  for (int r = 0; r < 16; ++r)
    std::memcpy(t.data() + r * kTileStride,
                d.pixels().data() + static_cast<std::size_t>(r) * d.stride() +
                    64u * static_cast<std::size_t>(mb_x),
                kTileStride);
  return t;
}

// Each TEST_P below runs once for either decoding path, with the path as its parameter.
class BothPaths : public ::testing::TestWithParam<DecodePath> {};

// One decoder takes all three frames, since the tile that stands in for a failed macroblock has to
// outlive the frame it came from. The order of the frames therefore matters.
TEST_P(BothPaths, FailedMacroblocksRepeatTheLastGoodOneAcrossFrames) {
  FrameDecoder d(48, 16, GetParam(), ConvertMode::Normal);  // three macroblocks in a row
  MdecBitWriter first;
  put_flat_macroblock(first, 16);
  put_bad_macroblock(first);
  put_flat_macroblock(first, -100);
  d.decode_frame(first.frame(1, 2));
  EXPECT_EQ(d.leading_failures(), 0);
  const Tile grey = tile_of(d, 0);
  EXPECT_EQ(tile_of(d, 1), grey);
  EXPECT_NE(tile_of(d, 2), grey);  // read on after the 12 bits of the bad code
  const Tile dark = tile_of(d, 2);

  MdecBitWriter broken;
  put_bad_macroblock(broken);
  put_bad_macroblock(broken);
  put_flat_macroblock(broken, 16);
  d.decode_frame(broken.frame(1, 2));
  // Counts the failures before the first good macroblock of this frame only: two here, and three
  // rather than five after the next frame.
  EXPECT_EQ(d.leading_failures(), 2);
  EXPECT_EQ(tile_of(d, 0), dark);  // carried over from the frame before
  EXPECT_EQ(tile_of(d, 1), dark);
  EXPECT_EQ(tile_of(d, 2), grey);

  d.decode_frame(MdecBitWriter().frame(1, 4));  // version 4: nothing decodes
  // Version 4 fails at the DC of every macroblock, so the whole row shows the last good tile of
  // the frame before, the grey one from macroblock 2.
  EXPECT_EQ(d.leading_failures(), 3);
  for (int x = 0; x < 3; ++x) EXPECT_EQ(tile_of(d, x), grey);
}

// The bound is a mean of 6 levels over 96 x 64 x 3 = 18432 samples. A failed macroblock in
// mid-picture does not show in leading_failures, but its repeated tile adds to this error.
TEST_P(BothPaths, AuthoredPicturesComeBackCloseToTheOriginal) {
  const auto picture = authoring::test_picture(96, 64, 3);
  for (int version : {2, 3}) {
    const auto frame = authoring::encode_mdec_picture(picture, 2, version);
    // A new decoder for each version, so that no tile carried over from version 2 can stand in for
    // a failure in version 3.
    FrameDecoder d(96, 64, GetParam(), ConvertMode::Normal);
    d.decode_frame(frame);
    EXPECT_EQ(d.leading_failures(), 0);
    double error = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 96; ++x)
        for (int c = 0; c < 3; ++c)
          error += std::abs(d.pixels()[static_cast<std::size_t>(y) * d.stride() +
                                       4u * static_cast<std::size_t>(x) + 2 - static_cast<std::size_t>(c)] -
                            picture.pixel(x, y)[c]);
    EXPECT_LT(error / (96 * 64 * 3), 6.0) << "version " << version;
  }
}

TEST_P(BothPaths, VersionsBelowThreeDecodeAlike) {
  const auto frame = authoring::encode_mdec_picture(authoring::test_picture(32, 32, 0), 4, 2);
  FrameDecoder a(32, 32, GetParam(), ConvertMode::Normal), b(32, 32, GetParam(), ConvertMode::Normal);
  auto v0 = frame;
  // Bytes 6 and 7 of the frame header hold the version. The coded data stays the same, so both
  // decoders must read its DCs by the same rule.
  write_le16(&v0[6], 0);
  a.decode_frame(frame);
  b.decode_frame(v0);
  EXPECT_TRUE(std::equal(a.pixels().begin(), a.pixels().end(), b.pixels().begin()));
}

TEST_P(BothPaths, Ff7ModeFindsTheHeaderAfterItsPrefix) {
  const auto frame = authoring::encode_mdec_picture(authoring::test_picture(32, 32, 1), 4, 2);
  std::vector<std::uint8_t> prefixed(40, 0x11);
  prefixed.insert(prefixed.end(), frame.begin(), frame.end());
  FrameDecoder plain(32, 32, GetParam(), ConvertMode::Normal);
  plain.decode_frame(frame);
  FrameDecoder ff7(32, 32, GetParam(), ConvertMode::Ff7);
  ff7.decode_frame(prefixed);
  EXPECT_TRUE(std::equal(plain.pixels().begin(), plain.pixels().end(), ff7.pixels().begin()));
  // The same decoder is used again on purpose. A macroblock that failed now would be overwritten
  // with the carried tile, not left as the earlier decode drew it, so equality still shows that
  // this frame was read.
  ff7.decode_frame(frame);  // a plain header decodes as in the normal mode
  EXPECT_TRUE(std::equal(plain.pixels().begin(), plain.pixels().end(), ff7.pixels().begin()));
  FrameDecoder normal(32, 32, GetParam(), ConvertMode::Normal);
  // Without the search the version is taken from inside the prefix: 0x1111 is 4369, above 3, so
  // nothing decodes.
  normal.decode_frame(prefixed);
  EXPECT_FALSE(std::equal(plain.pixels().begin(), plain.pixels().end(), normal.pixels().begin()));
}

// GoogleTest expands the suite when the program starts, so BothPaths tests defined after this
// point run on both paths too.
INSTANTIATE_TEST_SUITE_P(Paths, BothPaths, ::testing::Values(DecodePath::Integer, DecodePath::Mmx),
                         [](const ::testing::TestParamInfo<DecodePath>& p) {
                           return p.param == DecodePath::Integer ? "Integer" : "Mmx";
                         });

// 38 x 20 needs 3 x 2 macroblocks, of which the last column shows 6 pixels and the last row 4
// lines. A row takes 38 x 3 = 114 bytes and is padded to 116.
TEST_P(BothPaths, PictureWrittenDirectlyEqualsTheCopiedFrame) {
  // A movie whose size is no multiple of 16 (edge macroblocks cropped, rows padded), frames
  // whole, damaged in the middle and damaged from the start (the carried tile placed).
  constexpr int kWidth = 38, kHeight = 20;
  const auto whole = authoring::encode_mdec_picture(authoring::test_picture(48, 32, 5), 2, 3);
  std::vector<std::vector<std::uint8_t>> frames = {whole};
  std::mt19937 rng(3);
  auto damaged = whole;
  // Combining two random numbers with AND leaves each bit set one time in four, which makes long
  // runs of zeros, and so bad codes, more frequent.
  for (std::size_t i = whole.size() / 2; i < damaged.size(); ++i)
    damaged[i] = static_cast<std::uint8_t>(rng() & rng());
  frames.push_back(damaged);
  // The codes start at byte 8, after the header. In version 3 the first chroma DC takes two zeros
  // as size 0 and the next twelve are the bad code, so the very first macroblock fails. The frame
  // pushed before is a copy and keeps its intact start.
  for (std::size_t i = 8; i < 20; ++i) damaged[i] = 0;  // codes of twelve zeros
  frames.push_back(damaged);
  Tile carried;  // fourth bytes 0, as every decoder leaves them
  for (std::size_t i = 0; i < carried.size(); ++i)
    carried[i] = i % 4 == 3 ? 0 : static_cast<std::uint8_t>(rng());
  for (int g : {100, 150}) {
    FrameDecoder direct(kWidth, kHeight, GetParam(), ConvertMode::Normal);
    FrameDecoder copied(kWidth, kHeight, GetParam(), ConvertMode::Normal);
    direct.set_gamma(make_gamma_table(g));
    copied.set_gamma(make_gamma_table(g));
    const PictureScaler scaler(kWidth, kHeight, SizeCorrection{}, kWidth, kHeight);
    int leading = 0;
    for (const auto& frame : frames) {
      OutputPicture expected(kWidth, kHeight), actual(kWidth, kHeight);
      // Direct writing can only equal the copied frame where the scaler copies pixels unchanged,
      // so the comparison rests on this.
      ASSERT_TRUE(scaler.copies(actual));
      // Both decoders get the same tile before every frame. A frame that fails from its start then
      // shows this random tile, whose differing pixels reveal a wrong placement or crop.
      direct.set_carried_tile(carried);
      copied.set_carried_tile(carried);
      copied.decode_frame(frame);
      scaler.convert(copied.pixels(), copied.stride(), expected);
      // Row 0 is the top of the picture but lies last in memory, so each step down the picture
      // goes back by one stride.
      direct.decode_frame(frame,
                          {actual.row(0), -static_cast<std::ptrdiff_t>(actual.stride()), kWidth, kHeight});
      EXPECT_EQ(direct.leading_failures(), copied.leading_failures());
      leading = std::max(leading, direct.leading_failures());
      EXPECT_TRUE(std::equal(actual.bitmap().begin(), actual.bitmap().end(), expected.bitmap().begin()));
      // The tile handed on must be the full 16 x 16 one even if the last good macroblock was
      // cropped at the edge of the picture.
      EXPECT_EQ(direct.carried_tile(), copied.carried_tile());
    }
    // Makes sure that some frame really did fail from its start; otherwise the carried tile would
    // have gone untested.
    EXPECT_GT(leading, 0);
  }
}

TEST(IntegerPath, FlatBlockArithmetic) {
  // DC 16: the row pass gives 128, the column pass clip[(128 + 32) >> 6] = 2, doubled 4,
  // plus 128. With neutral chroma every channel is gamma[132].
  FrameDecoder d(16, 16, DecodePath::Integer, ConvertMode::Normal);
  // No set_gamma call is made, so this also pins the table a new decoder starts with.
  const GammaTable gamma = make_gamma_table(100);
  MdecBitWriter w;
  put_flat_macroblock(w, 16);
  d.decode_frame(w.frame(1, 2));
  for (std::size_t p = 0; p < 256; ++p)
    for (std::size_t c = 0; c < 3; ++c) ASSERT_EQ(d.pixels()[4 * p + c], gamma[132]);
}

TEST_P(BothPaths, GammaBendsTheLuminanceOnly) {
  // Flat grey (luma 132, neutral chroma): every channel is the curve's value for it.
  MdecBitWriter w;
  put_flat_macroblock(w, 16);
  for (int g : {0, 100, 150}) {
    FrameDecoder d(16, 16, GetParam(), ConvertMode::Normal);
    d.set_gamma(make_gamma_table(g));
    d.decode_frame(w.frame(1, 2));
    const auto expected = make_gamma_table(g)[132];
    // Pixel 37 is row 2, column 5; in a flat picture any other would do.
    for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(d.pixels()[4 * 37 + c], expected) << g;
  }
  // Fixed numbers for the curve itself, since the loop above only compares the decoder with the
  // same table function.
  EXPECT_EQ(make_gamma_table(0)[132], 255);
  EXPECT_EQ(make_gamma_table(100)[132], 132);
}

// An entry is 255 x (i / 255) to the power g / 100, truncated. For g = 200 and i = 16 that is 256
// / 255, so 1. With g = 0 even entry 0 is 255.
TEST(Gamma, TableFollowsThePowerCurve) {
  const auto flat = make_gamma_table(0);
  const auto square = make_gamma_table(200);
  const auto neutral = make_gamma_table(100);
  for (int i = 0; i < 256; ++i) {
    const auto at = static_cast<std::size_t>(i);
    EXPECT_EQ(flat[at], 255);
    EXPECT_NEAR(square[at], i * i / 255, 1) << i;  // truncated in floating point
    // Where floating point lands just below the whole number, truncation makes the entry one less.
    EXPECT_TRUE(neutral[at] == i || neutral[at] == i - 1) << i;
  }
  EXPECT_EQ(square[16], 1);
  EXPECT_EQ(square[255], 255);
}

// A frame buffer of a width x height movie whose pixel (r, c) is (r, c, r + c).
std::vector<std::uint8_t> numbered_frame(int width16, int height16) {
  // Values wrap at 256, so column 300 is stored as 44, and the fourth byte stays 0. The sizes are
  // those of the decoder's buffer, rounded up to multiples of 16.
  std::vector<std::uint8_t> f(static_cast<std::size_t>(width16 * height16) * 4);
  for (int r = 0; r < height16; ++r)
    for (int c = 0; c < width16; ++c) {
      std::uint8_t* p = &f[static_cast<std::size_t>(r * width16 + c) * 4];
      p[0] = static_cast<std::uint8_t>(r);
      p[1] = static_cast<std::uint8_t>(c);
      p[2] = static_cast<std::uint8_t>(r + c);
    }
  return f;
}

TEST(OutputPicture, HeaderAndBottomUpRows) {
  OutputPicture pic(65, 3);
  // 65 x 3 = 195 bytes, rounded up to a multiple of 4.
  EXPECT_EQ(pic.stride(), 196u);
  const auto h = pic.header();
  EXPECT_EQ(read_le32(&h[0]), 40u);
  EXPECT_EQ(read_le32(&h[4]), 65u);
  // In a Windows bitmap header a positive height means that the rows are stored from the bottom
  // up.
  EXPECT_EQ(read_le32(&h[8]), 3u);
  EXPECT_EQ(read_le16(&h[12]), 1u);
  EXPECT_EQ(read_le16(&h[14]), 24u);
  EXPECT_EQ(read_le32(&h[16]), 0u);
  EXPECT_EQ(read_le32(&h[20]), 3u * 196u);
  for (std::size_t at = 24; at < 40; ++at) EXPECT_EQ(h[at], 0);

  const auto frame = numbered_frame(80, 16);
  // The buffer's rows are 320 bytes apart while the picture uses 260 of them, so a conversion that
  // worked out the stride from the width would slant the picture.
  PictureScaler(65, 3, SizeCorrection{}, 65, 3).convert(frame, 80 * 4, pic);
  const auto rows = pic.rows();
  // Top row (r = 0) is stored last.
  EXPECT_EQ(rows[2 * 196 + 3 * 64 + 1], 64);
  // The first row in memory is the bottom one, r = 2.
  EXPECT_EQ(rows[0 * 196 + 3 * 10 + 0], 2);
}

TEST(OutputPicture, StartsBlackAndCopiesAreDeepAtAnySize) {
  // Large enough that the bytes come from fresh pages rather than reused heap.
  OutputPicture big(640, 480);
  const auto rows = big.rows();
  EXPECT_TRUE(std::all_of(rows.begin(), rows.end(), [](std::uint8_t b) { return b == 0; }));
  big.row(7)[5] = 200;

  OutputPicture copy(big);
  OutputPicture small(3, 2);
  small = big;  // takes the other size
  // Changed only after both copies are made: a copy that shared its bytes would now show 1 instead
  // of 200.
  big.row(7)[5] = 1;
  for (OutputPicture* p : {&copy, &small}) {
    EXPECT_EQ(p->width(), 640);
    EXPECT_EQ(read_le32(&p->header()[8]), 480u);
    EXPECT_EQ(p->rows().size(), big.rows().size());
    EXPECT_EQ(p->row(7)[5], 200);
  }
  copy = big;  // same size: in place
  EXPECT_EQ(copy.row(7)[5], 1);

  OutputPicture moved(std::move(copy));
  EXPECT_EQ(moved.row(7)[5], 1);
  // No bytes at all must also survive construction, copying and assignment.
  ZeroedBytes none(0);
  EXPECT_EQ(none.size(), 0u);
  none = ZeroedBytes(none);
  EXPECT_EQ(none.size(), 0u);
}

TEST(OutputPicture, RowCopyMatchesThePlainOneWithoutWritingPastTheRow) {
  std::mt19937 rng(5);
  // The counts lie on and around 4 and 16 pixels, so that whole groups, leftovers and an empty row
  // all occur.
  for (int pixels : {0, 1, 3, 4, 15, 16, 17, 33, 320, 641}) {
    std::vector<std::uint8_t> src(static_cast<std::size_t>(pixels) * 4);
    for (auto& b : src) b = static_cast<std::uint8_t>(rng());
    // Both buffers start alike with 16 guard bytes of 0xEE behind the row, so comparing them whole
    // also catches a fast copy that writes too far.
    std::vector<std::uint8_t> fast(static_cast<std::size_t>(pixels) * 3 + 16, 0xEE), plain = fast;
    copy_bgrx_to_bgr(src.data(), fast.data(), pixels);
    copy_bgrx_to_bgr_scalar(src.data(), plain.data(), pixels);
    EXPECT_EQ(fast, plain) << pixels;
    for (int p = 0; p < pixels; ++p)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(plain[static_cast<std::size_t>(3 * p + c)], src[static_cast<std::size_t>(4 * p + c)]);
    EXPECT_EQ(fast[static_cast<std::size_t>(pixels) * 3], 0xEE);
  }
}

TEST(OutputPicture, PointSamplingDoublesWithABlackLastRowAndColumn) {
  const auto frame = numbered_frame(320, 240);
  const SizeCorrection twice{true, 3, 3, Sampling::Point};
  ASSERT_EQ(twice.output_width(320), 640);
  ASSERT_EQ(twice.output_height(240), 480);
  OutputPicture pic(640, 480);
  PictureScaler(320, 240, twice, 640, 480).convert(frame, 320 * 4, pic);
  // Row 479 would show source row trunc(239.5 + 0.5) = 240, one past the last, and column 639
  // likewise source column 320. The bytes tested would not be 0 if the nearest valid sample were
  // repeated.
  EXPECT_EQ(pic.row(479)[3 * 10 + 1], 0);
  EXPECT_EQ(pic.row(479)[3 * 10 + 0], 0);
  EXPECT_EQ(pic.row(10)[3 * 639 + 0], 0);
  EXPECT_EQ(pic.row(10)[3 * 639 + 1], 0);
  // trunc(r / 2 + 0.5): output row 9 shows source row 5, column 7 shows column 4.
  EXPECT_EQ(pic.row(9)[3 * 7 + 0], 5);
  EXPECT_EQ(pic.row(9)[3 * 7 + 1], 4);
}

TEST(OutputPicture, BilinearAtTheMovieSizeCopiesAllButTheLastRowAndColumn) {
  const auto frame = numbered_frame(64, 48);
  const SizeCorrection same{true, 0, 0, Sampling::Bilinear};
  OutputPicture pic(64, 40);
  PictureScaler(64, 40, same, 64, 40).convert(frame, 64 * 4, pic);
  for (int r = 0; r < 40; ++r)
    for (int c = 0; c < 64; ++c) {
      const std::uint8_t* p = pic.row(r) + 3 * c;
      // Row 39 and column 63 have no following neighbour within the movie. The buffer does hold
      // rows up to 47, so the limit comes from the movie's height and not from the buffer's.
      if (r == 39 || c == 63) {
        EXPECT_EQ(p[0] | p[1] | p[2], 0) << r << "," << c;
      } else {
        EXPECT_EQ(p[0], r);
        EXPECT_EQ(p[1], c);
      }
    }
  // Halfway between two samples.
  OutputPicture wide(128, 40);
  // Twice the width gives a step of half a source column, so odd output columns fall midway
  // between two samples.
  PictureScaler(64, 40, SizeCorrection{true, 0, 0, Sampling::Bilinear}, 128, 40).convert(frame, 64 * 4, wide);
  EXPECT_EQ(wide.row(0)[3 * 11 + 1], 5);  // column 5.5 of 5 and 6, truncated
}

}  // namespace
}  // namespace psx::vidmora
