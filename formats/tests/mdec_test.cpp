#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string_view>
#include <type_traits>
#include <vector>

#include "formats/mdec_bitreader.h"
#include "formats/mdec_decoder.h"
#include "formats/mdec_entropy.h"
#include "formats/mdec_fast_reader.h"
#include "formats/mdec_stream_bits.h"
#include "formats/mdec_tables.h"
#include "testsupport/block_readers_in_step.h"
#include "testsupport/mdec_bit_writer.h"

namespace psx::mdec {
namespace {

using testsupport::MdecBitWriter;
using testsupport::put_block;

// Versions 0-2: six blocks of a 10-bit DC and end of block.
void put_dc_only_macroblock(MdecBitWriter& w, int luma_dc) {
  put_block(w, 0);
  put_block(w, 0);
  for (int i = 0; i < 4; ++i) put_block(w, luma_dc);
}

// Bit by bit, the way the format is described.
struct NaiveReader {
  std::span<const std::uint8_t> data;
  std::uint64_t pos;
  std::uint32_t bit() {
    const std::size_t byte = static_cast<std::size_t>(pos / 16 * 2 + (pos % 16 < 8 ? 1 : 0));
    const unsigned shift = 7 - static_cast<unsigned>(pos % 8);
    ++pos;
    return byte < data.size() ? (data[byte] >> shift) & 1u : 0u;
  }
  std::uint32_t read(int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 1 | bit();
    return v;
  }
};

TEST(BitReader, WordsMostSignificantBitFirstThenZeros) {
  const std::vector<std::uint8_t> bytes = {0x34, 0x12, 0x78, 0x56, 0xFF};
  BitReader r(bytes);
  EXPECT_EQ(r.read(4), 0x1u);
  EXPECT_EQ(r.read(8), 0x23u);
  EXPECT_EQ(r.peek(8), 0x45u);
  EXPECT_EQ(r.read(12), 0x456u);
  EXPECT_EQ(r.read(8), 0x78u);
  // The odd last byte is the low half of a word whose high half lies past the end.
  EXPECT_EQ(r.read(16), 0x00FFu);
  EXPECT_EQ(r.read(32), 0u);
  EXPECT_EQ(r.bit_position(), 80u);

  BitReader empty(std::span<const std::uint8_t>{});
  EXPECT_EQ(empty.read(32), 0u);
  BitReader past_end(bytes, 100);
  EXPECT_EQ(past_end.peek32(), 0u);
}

TEST(BitReader, MatchesBitByBitReadingForAnyWidthsAndOffsets) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 2000; ++trial) {
    std::vector<std::uint8_t> data(rng() % 41);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    const std::size_t offset = data.empty() ? 0 : rng() % data.size() / 2 * 2;
    BitReader fast(data, offset);
    NaiveReader slow{data, offset * 8};
    for (int step = 0; step < 40; ++step) {
      const int n = static_cast<int>(rng() % 33);
      if (n > 0) {
        const std::uint64_t at = slow.pos;
        ASSERT_EQ(fast.peek(n), slow.read(n)) << trial << "/" << step;
        slow.pos = at;
      }
      ASSERT_EQ(fast.read(n), slow.read(n)) << trial << "/" << step;
      ASSERT_EQ(fast.bit_position(), slow.pos);
    }
  }
}

TEST(FrameHeader, PrimaryAndAlternativePositions) {
  auto frame = [](std::uint16_t w1, std::uint16_t w42) {
    std::vector<std::uint8_t> f(64, 0);
    f[2] = static_cast<std::uint8_t>(w1), f[3] = static_cast<std::uint8_t>(w1 >> 8);
    f[4] = 5, f[6] = 2;  // scale 5, version 2
    f[42] = static_cast<std::uint8_t>(w42), f[43] = static_cast<std::uint8_t>(w42 >> 8);
    f[44] = 0xF6, f[45] = 0xFF, f[46] = 3;  // scale -10, version 3
    return f;
  };
  struct Case {
    std::uint16_t w1, w42;
    bool alternative;
    int scale, version;
    std::size_t offset;
  } cases[] = {
      {0x3800, 0x3800, true, 5, 2, 8},  // bytes 40-47 do not matter when word 1 is the marker
      {0x3801, 0x3800, true, -10, 3, 48},
      {0x3801, 0x1234, true, 5, 2, 44},  // no marker at 42 either
      {0x3801, 0x3800, false, 5, 2, 8},
  };
  for (const Case& c : cases) {
    const FrameHeader h = read_frame_header(frame(c.w1, c.w42), c.alternative);
    EXPECT_EQ(h.quantiser_scale, c.scale) << c.w1 << " " << c.w42;
    EXPECT_EQ(h.version, c.version);
    EXPECT_EQ(h.bitstream_offset, c.offset);
  }
  // Short frames read as zeros beyond their end.
  const FrameHeader empty = read_frame_header({});
  EXPECT_EQ(empty.version, 0);
  EXPECT_EQ(empty.bitstream_offset, 44u);
  const std::vector<std::uint8_t> five = {0, 0, 0x00, 0x38, 0x07};
  EXPECT_EQ(read_frame_header(five).quantiser_scale, 7);
}

struct DecodedBlock {
  BlockStatus status;
  Coefficients zigzag;
  std::uint64_t bits_used;
};
DecodedBlock decode_one(const MdecBitWriter& w, int version = 2, Component c = Component::kLuma) {
  const auto bytes = w.bytes();
  BitReader r(bytes);
  DcPredictors dc;
  DecodedBlock d{};
  d.status = decode_block_coefficients(r, version, c, dc, d.zigzag);
  d.bits_used = r.bit_position();
  return d;
}

// The fast lookup must decode every code of the table to its own run and level.
TEST(MdecEntropy, EveryAcCodeWithBothSigns) {
  for (const AcCode& code : kAcCodes)
    for (unsigned sign = 0; sign < 2; ++sign) {
      MdecBitWriter w;
      w.put(0, 10).put(code.code.bits, code.code.length).put(sign, 1).put("10");
      const DecodedBlock d = decode_one(w);
      ASSERT_EQ(d.status, BlockStatus::kComplete) << int(code.run) << "/" << int(code.level);
      Coefficients expected{};
      expected[1 + code.run] = static_cast<std::int16_t>(sign ? -code.level : code.level);
      EXPECT_EQ(d.zigzag, expected) << int(code.run) << "/" << int(code.level);
      EXPECT_EQ(d.bits_used, w.size());
    }
}

TEST(MdecEntropy, EscapeRunsAndInvalidCode) {
  struct Case {
    std::string_view name;
    std::string_view ac;  // after a 10-bit DC of 0
    BlockStatus status;
    std::vector<std::pair<int, int>> stored;  // zigzag position, value
  } cases[] = {
      {"escape level -512", "000001 000000 1000000000  10", BlockStatus::kComplete, {{1, -512}}},
      {"escape run 4 level 511", "000001 000100 0111111111  10", BlockStatus::kComplete, {{5, 511}}},
      {"run 1 then run 0", "011 1  11 0  10", BlockStatus::kComplete, {{2, -1}, {3, 1}}},
      // Escape to position 63, then a level that would land on 64: nothing more is stored,
      // and reading goes on to the end of block.
      {"run past 63",
       "000001 111110 0000000101  11 0  000001 000011 0000000001  10",
       BlockStatus::kComplete,
       {{63, 5}}},
      {"eleven zeros start a valid code", "0000000000010011 0  10", BlockStatus::kComplete, {{2, 15}}},
      {"twelve zeros", "11 0  000000000000 1111", BlockStatus::kStopFrame, {{1, 1}}},
  };
  for (const Case& c : cases) {
    MdecBitWriter w;
    w.put(0, 10).put(c.ac);
    const DecodedBlock d = decode_one(w);
    EXPECT_EQ(d.status, c.status) << c.name;
    Coefficients expected{};
    for (auto [pos, v] : c.stored) expected[pos] = static_cast<std::int16_t>(v);
    EXPECT_EQ(d.zigzag, expected) << c.name;
  }
}

// Every entry of the pair lookup against reading the same bits one code at a time, with
// the bits after the window all zero, all one and mixed.
TEST(MdecFastReading, PairLookupEqualsOneCodeAtATime) {
  constexpr int kBits = detail::kPairBits;
  for (std::uint32_t index = 0; index < (1u << kBits); ++index) {
    const detail::PairEntry& e = detail::kPairLookup[index];
    for (const std::uint32_t after : {0u, ~0u, 0x5A3Cu}) {
      MdecBitWriter w;
      w.put(index, kBits).put(after, 32);
      const auto bytes = w.bytes();
      BitReader bits(bytes);
      const AcSymbol first = read_ac_code(bits);
      const auto first_length = static_cast<int>(bits.bit_position());
      if (e.length == 0) {
        // Left to one code at a time: only codes longer than the window, escapes and the
        // invalid code.
        EXPECT_TRUE(first.kind == AcKind::kInvalid || first_length > kBits) << index;
        continue;
      }
      const int codes = e.advance == 0 ? 0 : e.second == e.first ? 1 : 2;
      std::vector<AcSymbol> read = {first};
      while (static_cast<int>(read.size()) < codes + (e.ends ? 1 : 0)) read.push_back(read_ac_code(bits));
      EXPECT_EQ(bits.bit_position(), e.length) << index;
      EXPECT_EQ(e.reach, std::max(1, static_cast<int>(e.advance))) << index;
      for (int c = 0; c < codes; ++c) {
        ASSERT_EQ(read[static_cast<std::size_t>(c)].kind, AcKind::kLevel) << index;
        EXPECT_EQ(read[static_cast<std::size_t>(c)].level, c == 0 ? e.level1 : e.level2) << index;
      }
      if (codes >= 1) {
        EXPECT_EQ(read[0].run, e.first) << index;
        EXPECT_EQ(e.advance, e.second + 1) << index;
      }
      if (codes == 2) {
        EXPECT_EQ(read[0].run + 1 + read[1].run, e.second) << index;
      }
      if (e.ends) {
        EXPECT_EQ(read.back().kind, AcKind::kEnd) << index;
      }
      // Not ended: the next code did not fit, or is a level code that would be a third.
      if (!e.ends && codes == 2) {
        BitReader rest = bits;
        const AcSymbol next = read_ac_code(rest);
        EXPECT_TRUE(next.kind != AcKind::kEnd || rest.bit_position() > kBits) << index;
      }
    }
  }
}

// decode_block_fast against decode_block on every version (a negative one and one above 3
// stop at once).
TEST(MdecFastReading, BlocksEqualDecodeBlock) {
  const auto read = [](auto& bits, int version, Component c, DcPredictors& dc,
                       testsupport::StoringSink& sink) {
    if constexpr (std::is_same_v<std::decay_t<decltype(bits)>, StreamBits>) {
      return decode_block_fast(bits, version, c, dc, sink);
    } else {
      return decode_block(bits, version, c, dc, sink);
    }
  };
  testsupport::expect_readers_in_step(11, {0, 2, 3, 3, 3, -1, 4}, read, read);
}

TEST(MdecEntropy, TenBitDcForVersionsZeroToTwo) {
  const std::pair<std::uint32_t, int> cases[] = {
      {0x000, 0}, {0x1FF, 511}, {0x200, -512}, {0x3FF, -1}, {0x010, 16}};
  for (int version = 0; version <= 2; ++version)
    for (auto [bits, value] : cases) {
      MdecBitWriter w;
      w.put(bits, 10).put("10");
      const DecodedBlock d = decode_one(w, version, Component::kCr);
      EXPECT_EQ(d.status, BlockStatus::kComplete);
      EXPECT_EQ(d.zigzag[0], value) << version << " " << bits;
    }
}

// Version 3: size codes of both tables against predictors; the value of each block is
// predictor + 4 x difference and becomes the new predictor.
TEST(MdecEntropy, VersionThreeDcSizeCodesAndPredictors) {
  MdecBitWriter w;
  // Cr: chroma size 2 ("10"), bits "11" -> +3.   Cr predictor 12.
  w.put("10 11  10");
  // Cb: chroma size 1 ("01"), bit "0" -> -1.      Cb predictor -4.
  w.put("01 0  10");
  // Y0: luma size 1 ("00"), bit "1" -> +1.        luma 4.
  w.put("00 1  10");
  // Y1: luma size 0 ("100") repeats the luma predictor.
  w.put("100  10");
  // Y2: luma size 11 ("111111111"), bits 00000000000 -> -2047.  luma 4 - 8188.
  w.put("111111111 00000000000  10");
  // Y3: luma size 3 ("101"), bits "011" -> 3 - 8 + 1 = -4.  -8184 - 16.
  w.put("101 011  10");
  // Cr again: chroma size 0 ("00") repeats the Cr predictor.
  w.put("00  10");
  // Cb: chroma size 11 ("1111111111"), bits 10000000000 -> 1024.  -4 + 4096.
  w.put("1111111111 10000000000  10");
  const auto bytes = w.bytes();
  BitReader r(bytes);
  DcPredictors dc;
  const Component order[] = {Component::kCr,   Component::kCb,   Component::kLuma, Component::kLuma,
                             Component::kLuma, Component::kLuma, Component::kCr,   Component::kCb};
  const int expected[] = {12, -4, 4, 4, -8184, -8200, 12, 4092};
  for (int i = 0; i < 8; ++i) {
    Coefficients z;
    ASSERT_EQ(decode_block_coefficients(r, 3, order[i], dc, z), BlockStatus::kComplete) << i;
    EXPECT_EQ(z[0], expected[i]) << i;
  }
  EXPECT_EQ(r.bit_position(), w.size());
}

TEST(MdecEntropy, PredictorWrapsAtSixteenBits) {
  MdecBitWriter w;
  w.put("1111111111 11111111111  10");  // chroma size 11: +2047
  const auto bytes = w.bytes();
  BitReader r(bytes);
  DcPredictors dc;
  dc.cr = 32000;
  Coefficients z;
  ASSERT_EQ(decode_block_coefficients(r, 3, Component::kCr, dc, z), BlockStatus::kComplete);
  EXPECT_EQ(z[0], static_cast<std::int16_t>(32000 + 4 * 2047 - 65536));
}

TEST(MdecEntropy, VersionAboveThreeStopsBeforeReading) {
  MdecBitWriter w;
  put_block(w, 1);
  const DecodedBlock d = decode_one(w, 4);
  EXPECT_EQ(d.status, BlockStatus::kStopFrame);
  EXPECT_EQ(d.bits_used, 0u);
}

TEST(MdecDequantize, MatricesFromGainsAndScale) {
  const QuantMatrix two = component_matrix(2.0);
  const QuantMatrix three = component_matrix((20 + 40) * 0.05);
  const QuantMatrix low = component_matrix((-39 + 40) * 0.05);
  const QuantMatrix negative = component_matrix(-0.05);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(two[i], 2 * kBaseQuant[i]);
    EXPECT_EQ(three[i], 3 * kBaseQuant[i]);
  }
  EXPECT_EQ(low[0], 0);         // 16 x 0.05 = 0.8
  EXPECT_EQ(low[63], 4);        // 83 x 0.05 = 4.15
  EXPECT_EQ(negative[63], -4);  // toward zero
  EXPECT_EQ(component_matrix(0.0), QuantMatrix{});

  const QuantMatrix s = scaled_matrix(two, 1000);
  EXPECT_EQ(s[0], 32);  // DC never scaled
  EXPECT_EQ(s[1], 32000);
  EXPECT_EQ(s[63], static_cast<std::int16_t>(166000 - 131072 - 65536));  // low 16 bits
  EXPECT_EQ(scaled_matrix(two, -1)[2], -38);
}

TEST(MdecDequantize, RoundsTowardMinusInfinityToSixteenths) {
  const QuantMatrix s = scaled_matrix(component_matrix(2.0), 1);
  Coefficients z{};
  z[0] = 16;     // 16 x 32 = 512, then + 16
  z[1] = -1;     // raster 1: -1 x 32
  z[2] = 1;      // raster 8: 1 x 32
  z[5] = -1;     // raster 2: -1 x 38 = -38 -> -48
  z[6] = 1;      // raster 3: 1 x 44 -> 32
  z[63] = 1000;  // raster 63: 1000 x 166 = 166000, low 16 bits 34928 = -30608, -> -30608
  RasterBlock f;
  dequantize(z, s, f);
  EXPECT_EQ(f[0], 528);
  EXPECT_EQ(f[1], -32);
  EXPECT_EQ(f[8], 32);
  EXPECT_EQ(f[2], -48);
  EXPECT_EQ(f[3], 32);
  EXPECT_EQ(f[63], -30608);
  EXPECT_EQ(dequantize_dc(-1, 16), 0);  // (-16 AND 0xFFF0) + 16
}

TEST(MdecIdct, HandComputedBlocks) {
  RasterBlock f{};
  SampleBlock out;
  idct_reference(f, out);
  for (auto v : out) EXPECT_EQ(v, 128);

  f[0] = 528;  // pass 1 gives 1055, pass 2 gives 2109, 2109 / 512 = 4
  idct_reference(f, out);
  for (auto v : out) EXPECT_EQ(v, 132);

  // One vertical frequency: row k of pass 1 gives +-1420, 1203, 804, 282 (truncated
  // symmetrically), and the rows come out flat.
  f = {};
  f[8] = 512;
  idct_reference(f, out);
  const int rows[8] = {133, 132, 131, 129, 127, 125, 124, 123};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(out[y * 8 + x], rows[y]) << y << "," << x;

  // Divisions truncate: sample 1 sums to -142594338, / 16384 = -8703 (not -8704), / 512
  // = -16 (not -17), so 112.
  f = {};
  f[0] = -992;
  f[1] = -1008;
  idct_reference(f, out);
  const SampleBlock::value_type row[8] = {110, 112, 115, 119, 123, 127, 129, 131};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(out[y * 8 + x], row[x]) << y << "," << x;
}

TEST(MdecIdct, SparseEqualsReferenceOnRandomBlocks) {
  std::mt19937 rng(11);
  const std::int16_t extremes[] = {-32768, 32767, -32752, 32752, 16, -16, 528};
  for (int trial = 0; trial < 20000; ++trial) {
    RasterBlock f{};
    const int count = trial % 5 == 0 ? 64 : static_cast<int>(rng() % 12);
    for (int i = 0; i < count; ++i) {
      const int pos = trial % 7 == 0 ? static_cast<int>(rng() % 8) * 8 : static_cast<int>(rng() % 64);
      const unsigned kind = rng() % 4;
      f[pos] = kind == 0   ? extremes[rng() % std::size(extremes)]
               : kind == 1 ? static_cast<std::int16_t>(rng())
                           : static_cast<std::int16_t>(static_cast<int>(rng() % 512) * 16 - 4096);
    }
    SampleBlock expected, got;
    idct_reference(f, expected);
    idct_sparse(f, column_rows(f), got);
    ASSERT_EQ(got, expected) << "trial " << trial;
  }
}

struct Bitmap {
  int w16, h16;
  std::vector<std::uint8_t> pixels;
  Bitmap(int w, int h, std::uint8_t fill) : w16(w), h16(h), pixels(std::size_t(w) * h * 4, fill) {}
  BitmapView view() { return {pixels.data(), w16, h16}; }
  const std::uint8_t* at(int line, int column) const {
    return &pixels[(std::size_t(h16 - 1 - line) * w16 + column) * 4];
  }
};

TEST(MdecColour, HandComputedPixelsAndPlacement) {
  MacroblockSamples mb;
  for (auto& b : mb) b.fill(128);
  mb[0][0] = 255;  // Cr of the top-left 2x2 group: +127
  mb[2][0] = 0;    // its top-left luma sample
  mb[1][63] = 0;   // Cb of the bottom-right group: -128
  Bitmap out(32, 32, 0xAB);
  yuv_to_bgrx_reference(mb, out.view(), 1, 0);  // macroblock column 1, top row
  const std::uint8_t* p = out.at(0, 16);
  // red = (0 + 5743 x 127) / 4096 = 178; green negative -> 0; blue = 635 / 4096 = 0.
  EXPECT_EQ(p[2], 178);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[3], 0xAB);  // the fourth byte is not written
  // Y 128 with Cr +127: red 306 -> 255; green = (524288 - 371348) / 4096 = 37.
  EXPECT_EQ(out.at(1, 17)[2], 255);
  EXPECT_EQ(out.at(1, 17)[1], 37);
  // Cb -128 at the bottom-right group: blue = (524288 - 928896) / 4096 -> 0,
  // green = (524288 + 180352) / 4096 = 172.
  EXPECT_EQ(out.at(15, 31)[0], 0);
  EXPECT_EQ(out.at(15, 31)[1], 172);
  EXPECT_EQ(out.at(15, 15)[0], 0xAB);  // macroblock column 0 untouched
  EXPECT_EQ(out.at(16, 16)[0], 0xAB);  // macroblock row 1 untouched
}

TEST(MdecColour, FastEqualsReferenceForEveryChromaPair) {
  std::mt19937 rng(3);
  for (int n = 0; n < 1024 + 200; ++n) {
    MacroblockSamples mb;
    for (int i = 0; i < 64; ++i) {
      const int pair = n * 64 + i;
      mb[0][i] = static_cast<std::uint8_t>(n < 1024 ? pair >> 8 : rng());
      mb[1][i] = static_cast<std::uint8_t>(n < 1024 ? pair : rng());
    }
    for (int b = 2; b < 6; ++b)
      for (auto& v : mb[b]) v = static_cast<std::uint8_t>(rng() % 3 == 0 ? (rng() & 1) * 255 : rng());
    Bitmap expected(16, 16, 0xAB), got(16, 16, 0xAB);
    yuv_to_bgrx_reference(mb, expected.view(), 0, 0);
    yuv_to_bgrx_fast(mb, got.view(), 0, 0);
    ASSERT_EQ(got.pixels, expected.pixels) << n;
  }
}

std::array<std::uint8_t, 3> bgr(const ReferenceDecoder& d, int line, int column) {
  const auto* p = &d.bitmap()[std::size_t(d.height16() - 1 - line) * d.stride() + std::size_t(column) * 4];
  return {p[0], p[1], p[2]};
}

// 32 x 32: macroblocks go column by column, so the second one is the bottom-left one, and
// the bitmap is bottom-up.
TEST(MdecDecoder, MacroblockOrderAndBottomUpPlacement) {
  ReferenceDecoder d(32, 32);
  std::fill(d.bitmap().begin(), d.bitmap().end(), 0xAB);
  MdecBitWriter w;
  for (int mb = 0; mb < 4; ++mb) put_dc_only_macroblock(w, mb == 1 ? 16 : 0);
  d.decode_frame(w.frame(1, 2));
  EXPECT_EQ(d.macroblocks_decoded(), 4);
  for (int line = 0; line < 32; ++line)
    for (int column = 0; column < 32; ++column) {
      const std::uint8_t v = line >= 16 && column < 16 ? 132 : 128;
      ASSERT_EQ(bgr(d, line, column), (std::array<std::uint8_t, 3>{v, v, v})) << line << "," << column;
      ASSERT_EQ(d.bitmap()[std::size_t(31 - line) * 128 + std::size_t(column) * 4 + 3], 0xAB);
    }
  // The bottom-left macroblock is at the start of the buffer.
  EXPECT_EQ(d.bitmap()[0], 132);
}

// Each chroma row covers two picture lines: a Cr block with one vertical frequency
// (flat rows 133, 132, 131, 129, 128, 125, 124, 123) shows in the red of lines 2i, 2i + 1.
TEST(MdecDecoder, ChromaRowsCoverTwoLines) {
  ReferenceDecoder d(16, 16);
  MdecBitWriter w;
  w.put(0, 10).put("000001 000001 0000010000  10");  // Cr: zigzag 2 (raster 8) = 16 x 32 = 512
  put_block(w, 0);
  for (int i = 0; i < 4; ++i) put_block(w, 0);
  d.decode_frame(w.frame(1, 2));
  ASSERT_EQ(d.macroblocks_decoded(), 1);
  const int red[8] = {135, 133, 132, 129, 128, 123, 122, 120};
  for (int line = 0; line < 16; ++line) EXPECT_EQ(bgr(d, line, 7)[2], red[line / 2]) << line;
}

TEST(MdecDecoder, StoppedFramesKeepThePreviousPixels) {
  ReferenceDecoder d(32, 32);
  MdecBitWriter bright;
  for (int mb = 0; mb < 4; ++mb) put_dc_only_macroblock(bright, 16);
  d.decode_frame(bright.frame(1, 2));
  const std::vector<std::uint8_t> before(d.bitmap().begin(), d.bitmap().end());

  d.decode_frame(bright.frame(1, 4));  // version above 3
  EXPECT_EQ(d.macroblocks_decoded(), 0);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), d.bitmap().begin()));

  MdecBitWriter broken;
  put_dc_only_macroblock(broken, 0);
  for (int i = 0; i < 4; ++i) put_block(broken, 0);
  broken.put(0, 10).put("000000000000");  // invalid code in the last luma block
  d.decode_frame(broken.frame(1, 2));
  EXPECT_EQ(d.macroblocks_decoded(), 1);
  for (int line = 0; line < 32; ++line)
    for (int column = 0; column < 32; ++column) {
      const std::uint8_t v = line < 16 && column < 16 ? 128 : 132;
      ASSERT_EQ(bgr(d, line, column)[1], v) << line << "," << column;
    }
}

TEST(MdecDecoder, SizesRoundUpToSixteen) {
  const ReferenceDecoder odd(33, 17);
  EXPECT_EQ(odd.width16(), 48);
  EXPECT_EQ(odd.height16(), 32);
  EXPECT_EQ(odd.stride(), 192u);
  EXPECT_EQ(odd.bitmap().size(), 48u * 32 * 4);
  EXPECT_EQ(ReferenceDecoder(0, 240).bitmap().size(), 0u);
}

// A random but valid stream of blocks: every DC form and AC code, escapes, long runs.
void put_random_block(MdecBitWriter& w, std::mt19937& rng, int version, Component c) {
  if (version < 3) {
    w.put(rng() & 0x3FF, 10);
  } else {
    const auto& table = c == Component::kLuma ? kDcSizeLuma : kDcSizeChroma;
    const int size = static_cast<int>(rng() % 12);
    w.put(table[size].bits, table[size].length).put(rng() & ((1u << size) - 1), size);
  }
  const int codes = static_cast<int>(rng() % (rng() % 4 == 0 ? 40 : 8));
  for (int i = 0; i < codes; ++i) {
    if (rng() % 8 == 0) {
      w.put("000001").put(rng() % 64 < 60 ? rng() % 8 : rng() % 64, 6).put(rng() & 0x3FF, 10);
    } else {
      const AcCode& code = kAcCodes[rng() % (rng() % 2 ? 8 : kAcCodeCount)];
      w.put(code.code.bits, code.code.length).put(rng() & 1, 1);
    }
  }
  w.put("10");
}

// The plain pipeline, one separate step after another.
void decode_frame_plainly(std::span<const std::uint8_t> frame, const QuantMatrix& my, const QuantMatrix& mc,
                          Bitmap& out) {
  const FrameHeader h = read_frame_header(frame);
  const QuantMatrix sy = scaled_matrix(my, h.quantiser_scale);
  const QuantMatrix sc = scaled_matrix(mc, h.quantiser_scale);
  BitReader r(frame, h.bitstream_offset);
  DcPredictors dc;
  for (int x = 0; x < out.w16 / 16; ++x)
    for (int y = 0; y < out.h16 / 16; ++y) {
      MacroblockSamples mb;
      for (int b = 0; b < 6; ++b) {
        const Component c = kMacroblockComponents[b];
        Coefficients z;
        if (decode_block_coefficients(r, h.version, c, dc, z) != BlockStatus::kComplete) return;
        RasterBlock f;
        dequantize(z, c == Component::kLuma ? sy : sc, f);
        idct_reference(f, mb[b]);
      }
      yuv_to_bgrx_reference(mb, out.view(), x, y);
    }
}

TEST(MdecDecoder, EqualsThePlainPipelineOnRandomStreams) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 60; ++trial) {
    const int version = trial % 4;
    const auto scale = static_cast<std::int16_t>(trial % 10 == 0 ? rng() : 1 + rng() % 63);
    MdecBitWriter w;
    for (int mb = 0; mb < 6; ++mb)
      for (Component c : kMacroblockComponents) put_random_block(w, rng, version, c);
    const auto frame = w.frame(scale, static_cast<std::uint16_t>(version));
    const double gy = trial % 3 == 0 ? 2.0 : 0.05 * static_cast<double>(rng() % 120);
    const double gc = trial % 3 == 0 ? 2.0 : 0.05 * static_cast<double>(rng() % 120);

    ReferenceDecoder d(48, 32);
    d.set_gains(gy, gc);
    std::fill(d.bitmap().begin(), d.bitmap().end(), 0xAB);
    d.decode_frame(frame);
    ASSERT_EQ(d.macroblocks_decoded(), 6) << trial;
    Bitmap plain(48, 32, 0xAB);
    decode_frame_plainly(frame, component_matrix(gy), component_matrix(gc), plain);
    ASSERT_TRUE(std::equal(plain.pixels.begin(), plain.pixels.end(), d.bitmap().begin())) << trial;
  }
}

TEST(MdecCountMacroblocks, StopsAtSizeLimitOrFailingFirstBlock) {
  MdecBitWriter w;
  for (int mb = 0; mb < 5; ++mb) put_dc_only_macroblock(w, 0);  // 72 bits each
  const auto frame = w.frame(1, 2);
  // After macroblock m the position is 64 + 72 m bits; counting stops once it reaches
  // (s - 10) x 8.
  const std::pair<std::size_t, int> cases[] = {{0, 1},  {35, 2}, {36, 2},    {37, 3},
                                               {53, 4}, {63, 5}, {100000, 5}};
  for (auto [size, count] : cases) EXPECT_EQ(count_macroblocks(frame, size), count) << size;

  auto v4 = frame;
  v4[6] = 4;
  EXPECT_EQ(count_macroblocks(v4, 100000), 0);
  // No alternative header position: a frame without the marker still starts at byte 8.
  auto unmarked = frame;
  unmarked[3] = 0;
  EXPECT_EQ(count_macroblocks(unmarked, 100000), 5);
  EXPECT_EQ(count_macroblocks({}, 100000), 0);
}

// The other five blocks are not checked: a broken luma block still counts, and reading
// carries on from where it stopped.
TEST(MdecCountMacroblocks, OnlyTheFirstBlockIsChecked) {
  MdecBitWriter w;
  put_dc_only_macroblock(w, 0);
  put_block(w, 0);
  put_block(w, 0);
  w.put(0, 10).put("000000000000 0001");  // Y0 invalid; its zeros are read again as DCs
  const auto frame = w.frame(1, 2);
  EXPECT_EQ(count_macroblocks(frame, 100000), 2);
}

// Garbage, truncation and empty input: no crash and no read outside the buffer (the
// sanitizer build checks the latter); every frame is exactly as long as its vector.
TEST(MdecRobustness, GarbageTruncatedAndEmptyFrames) {
  std::mt19937 rng(9);
  ReferenceDecoder d(64, 48);
  MdecBitWriter w;
  for (int mb = 0; mb < 12; ++mb)
    for (Component c : kMacroblockComponents) put_random_block(w, rng, 3, c);
  const auto valid = w.frame(7, 3);
  for (std::size_t n = 0; n <= valid.size(); n += 3) {
    const std::vector<std::uint8_t> cut(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(n));
    d.decode_frame(cut);
    count_macroblocks(cut, cut.size());
    count_macroblocks(cut, 1u << 30);
  }
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<std::uint8_t> junk(rng() % 4000);
    for (auto& b : junk) b = static_cast<std::uint8_t>(rng() % 4 ? rng() : 0xFF);
    if (junk.size() >= 8 && trial % 2) {
      junk[2] = 0x00, junk[3] = 0x38, junk[6] = static_cast<std::uint8_t>(trial % 4), junk[7] = 0;
    }
    d.decode_frame(junk);
    count_macroblocks(junk, junk.size());
  }
  d.decode_frame({});
  EXPECT_EQ(d.macroblocks_decoded(), 0);
}

}  // namespace
}  // namespace psx::mdec
