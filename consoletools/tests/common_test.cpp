#include <gtest/gtest.h>

#include <cstdint>

#include "consoletools/common/byte_reader.h"
#include "consoletools/common/targa_writer.h"
#include "consoletools/tests/tool_runner.h"

namespace psx::consoletools {
namespace {

using testing::Bytes;
using testing::ScratchDir;

TEST(TargaPixels, SixteenBitExchangesRedAndBlueOnly) {
  struct Case {
    std::uint16_t in, out;
  };
  for (const Case c : {Case{0x801F, 0xFC00}, Case{0x7C00, 0x001F}, Case{0x03E0, 0x03E0},
                       Case{0x8000, 0x8000}, Case{0x1234, 0x5224}}) {
    EXPECT_EQ(psx_to_tga16(c.in), c.out) << std::hex << c.in;
  }
  // Pure red with bit 15 set, stored low byte first.
  const Bytes in = {0x1F, 0x80};
  Bytes out(2);
  convert_row_16(in, out);
  EXPECT_EQ(out, (Bytes{0x00, 0xFC}));
}

TEST(TargaHeader, SixteenBitPictureOf320By240) {
  const auto bytes = encode_tgahead(make_tgahead(320, 240, 16));
  const Bytes expected = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x01, 0xF0, 0x00, 16, 1};
  EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), expected);
  EXPECT_EQ(encode_tgahead(make_tgahead(1, 1, 24))[17], 0);
  EXPECT_EQ(encode_tgahead(make_tgahead(1, 1, 8))[16], 0);
}

TEST(PixelRows, LastRowNeedsItsPixelsButNotItsPadding) {
  // Three 24-bit pixels per row in rows of 10 bytes: 2 rows end at 10 + 9 bytes.
  const PixelRows rows{.data_start = 20, .stride = 10, .width = 3, .height = 2, .depth = 24};
  EXPECT_TRUE(rows.fits_in(39));
  EXPECT_FALSE(rows.fits_in(38));
  const PixelRows empty{.data_start = 20, .stride = 4, .width = 2, .height = 0, .depth = 16};
  EXPECT_TRUE(empty.fits_in(20));
  EXPECT_FALSE(empty.fits_in(19));
}

TEST(Readers, EndOfInputReadsAsAllBitsSet) {
  ScratchDir dir;
  auto in = InputStream::open(dir.write("short.bin", {0x34, 0x12, 0x78}));
  ASSERT_TRUE(in);
  EXPECT_EQ(getlei(*in), 0x1234);
  EXPECT_EQ(getleiw(*in), 0xFFFFFF78u);
  EXPECT_EQ(getlei(*in), 0xFFFF);
  EXPECT_EQ(in->get_byte(), kEndOfInput);

  auto again = InputStream::open(dir.path("short.bin"));
  ASSERT_TRUE(again);
  skip(*again, 0xFFFFFFFFFFull);  // stops at the end instead of counting on
  EXPECT_EQ(again->get_byte(), kEndOfInput);
  EXPECT_FALSE(InputStream::open(dir.path("")));  // a folder is no input
}

}  // namespace
}  // namespace psx::consoletools
