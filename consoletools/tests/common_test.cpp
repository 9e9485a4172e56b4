/*
 * Checks the pieces the console tools share: colour conversion, the Targa header, the bounds test
 * for pixel rows, the byte reader and the output file. The last test then runs three tools as
 * separate processes and expects them to refuse the same kind of pipe that InputStream::open turns
 * down. Tests that touch files each make their own ScratchDir, so no state passes between them and
 * their order does not matter.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "consoletools/common/banner.h"
#include "consoletools/common/byte_reader.h"
#include "consoletools/common/targa_writer.h"
#include "consoletools/tests/tool_runner.h"

namespace psx::consoletools {
namespace {

using testing::Bytes;
using testing::ScratchDir;

// Bits 0 to 4 trade places with bits 10 to 14, while the middle five and bit 15 stay. In 0x1234
// the fields are 20, 17 and 4 from the bottom up; exchanged they give 20 << 10 | 17 << 5 | 4 =
// 0x5224.
TEST(TargaPixels, SixteenBitExchangesRedAndBlueOnly) {
  struct Case {
    std::uint16_t in, out;
  };
  for (const Case c : {Case{0x801F, 0xFC00}, Case{0x7C00, 0x001F}, Case{0x03E0, 0x03E0}, Case{0x8000, 0x8000},
                       Case{0x1234, 0x5224}}) {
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
  // 320 is 0x0140 and so is stored as 0x40, 0x01. Depth 16 also sets the last byte to 1, where
  // depth 24 leaves it 0.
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
  // With no rows there are no pixels to hold, yet the data start itself must still lie within the
  // file: 20 bytes pass, 19 do not.
  const PixelRows empty{.data_start = 20, .stride = 4, .width = 2, .height = 0, .depth = 16};
  EXPECT_TRUE(empty.fits_in(20));
  EXPECT_FALSE(empty.fits_in(19));
}

TEST(Readers, EndOfInputReadsAsAllBitsSet) {
  ScratchDir dir;
  auto in = InputStream::open(dir.write("short.bin", {0x34, 0x12, 0x78}));
  ASSERT_TRUE(in);
  EXPECT_EQ(getlei(*in), 0x1234);
  // Only 0x78 is left, so it becomes the low byte and the three missing bytes read as 0xFF.
  EXPECT_EQ(getleiw(*in), 0xFFFFFF78u);
  EXPECT_EQ(getlei(*in), 0xFFFF);
  EXPECT_EQ(in->get_byte(), kEndOfInput);

  auto again = InputStream::open(dir.path("short.bin"));
  ASSERT_TRUE(again);
  skip(*again, 0xFFFFFFFFFFull);  // stops at the end instead of counting on
  EXPECT_EQ(again->get_byte(), kEndOfInput);
  EXPECT_FALSE(InputStream::open(dir.path("")));  // a folder is no input
}

TEST(Readers, OnlyRegularFilesAreOpened) {
  ScratchDir dir;
  // Nobody writes to this pipe, so a plain blocking open for reading would wait forever instead of
  // returning an error.
  ASSERT_EQ(::mkfifo(dir.path("pipe").c_str(), 0600), 0);
  struct Case {
    std::string path;
    OpenError error;
  };
  for (const Case& c :
       {Case{dir.write("plain.bin", {1}), OpenError::none}, Case{dir.path("pipe"), OpenError::not_regular},
        Case{"/dev/null", OpenError::not_regular}, Case{dir.path(""), OpenError::cannot_open},
        Case{dir.path("missing"), OpenError::cannot_open}}) {
    SCOPED_TRACE(c.path);
    OpenError error = OpenError::none;
    const auto in = InputStream::open(c.path, &error);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(in.has_value(), c.error == OpenError::none);
  }
}

// A failed write takes back only what the tool itself made.
TEST(OutputFiles, DiscardRemovesOnlyTheFileItCreated) {
  ScratchDir dir;
  auto fresh = OutputFile::create(dir.path("fresh.tga"));
  ASSERT_TRUE(fresh);
  fresh->discard();
  EXPECT_FALSE(dir.exists("fresh.tga"));

  dir.write("old.tga", {1, 2, 3});
  auto existing = OutputFile::create(dir.path("old.tga"));
  ASSERT_TRUE(existing);
  existing->discard();
  EXPECT_TRUE(dir.exists("old.tga"));

  // Another file put in its place meanwhile is someone else's.
  auto replaced = OutputFile::create(dir.path("moved.tga"));
  ASSERT_TRUE(replaced);
  std::filesystem::rename(dir.path("moved.tga"), dir.path("elsewhere.tga"));
  dir.write("moved.tga", {4});
  replaced->discard();
  EXPECT_TRUE(dir.exists("moved.tga"));
}

TEST(ConsoleTools, RefuseInputsThatAreNotRegularFiles) {
  ScratchDir dir;
  ASSERT_EQ(::mkfifo(dir.path("pipe").c_str(), 0600), 0);
  struct Tool {
    const char* name;
    const char* binary;
    bool takes_output;
  };
  for (const Tool& tool : {Tool{"GLIMVEX", GLIMVEX_PATH, false}, Tool{"CARVELT", CARVELT_PATH, true},
                           Tool{"BRISKEL", BRISKEL_PATH, true}}) {
    // /dev/zero never ends, so a tool that read its input to the end before checking it would run
    // into the time limit of run_tool.
    for (const std::string input : {"pipe", "/dev/zero"}) {
      SCOPED_TRACE(std::string(tool.name) + " " + input);
      std::vector<std::string> args{input};
      if (tool.takes_output) args.push_back("out.tga");
      const auto result = testing::run_tool(tool.binary, args, dir);
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.out, banner_text(tool.name) + "ERROR: Not a regular file: " + input + "\n\n");
      EXPECT_FALSE(dir.exists("out.tga"));
    }
  }
}

}  // namespace
}  // namespace psx::consoletools
