/*
 * Runs BRISKEL as a separate program on small files and checks its exit status, its printed text
 * and the Targa file it leaves. Expected text is pieced together in printing order: the banner, a
 * prompt and outcome for a value that had to be detected, the list of values in use, then either
 * an error or the decode line and closing words. Case tables drive the argument, depth and width
 * checks, each row becoming a named test. One test calls detect_depth directly instead, because
 * its file has to grow between opening and probing.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "consoletools/briskel/detect.h"
#include "consoletools/common/banner.h"
#include "consoletools/tests/tool_runner.h"

namespace psx::consoletools {
namespace {

using testing::Bytes;
using testing::concat;
using testing::ScratchDir;
using Args = std::vector<std::string>;

// Usage and argument errors are expected behind this text too, so the tool prints it before it
// judges its arguments.
const std::string kBanner = banner_text("BRISKEL");
// The prompts have no line end because the outcome follows on the same line. A prompt is expected
// only for a value left off the command line; a value that was given shows up just in the list of
// values.
const std::string kDepthPrompt = "Attempting to auto-detect bit depth: ";
const std::string kWidthPrompt = "Attempting to auto-detect image width: ";
const std::string kHeightPrompt = "Attempting to auto-detect image height: ";
const std::string kDone = "\nDONE! \n\n";

// Tests pass bare names such as in.raw and expect messages to repeat them unchanged, so the run
// has to resolve relative names inside dir.
testing::ToolResult briskel(const Args& args, const ScratchDir& dir) {
  return testing::run_tool(BRISKEL_PATH, args, dir);
}

// This list is expected once detection has finished, so it holds detected and given values alike.
// It comes before the checks on picture size and source length, which is why those error cases
// include it.
std::string values(int width, int height, int depth, long long offset) {
  return "\nUsing these values:\n\n width = " + std::to_string(width) +
         "\n height = " + std::to_string(height) + "\n depth = " + std::to_string(depth) +
         "\n offset = " + std::to_string(offset) + "\n\n";
}

// Builds the 18 bytes ahead of the pixels. Type 2 is uncompressed true colour, and the two sides
// are 16-bit fields, low byte first: a width of 320 (0x0140) is stored as 0x40, 0x01. The
// descriptor is 1 for 16-bit output, for its one attribute bit, and 0 otherwise; its origin bits
// stay clear, which means the bottom row is stored first.
Bytes tga_header(int width, int height, int depth, int descriptor) {
  return {0,
          0,
          2,
          0,
          0,
          0,
          0,
          0,
          0,
          0,
          0,
          0,
          static_cast<std::uint8_t>(width),
          static_cast<std::uint8_t>(width >> 8),
          static_cast<std::uint8_t>(height),
          static_cast<std::uint8_t>(height >> 8),
          static_cast<std::uint8_t>(depth),
          static_cast<std::uint8_t>(descriptor)};
}

// Pixels 0x1234, 0x1235, ... low byte first: a smooth 16-bit picture.
Bytes ramp16(std::size_t pixels, std::uint16_t first = 0x1234) {
  Bytes out;
  for (std::size_t i = 0; i < pixels; ++i) {
    // The cast wraps at 65536, which the 76800 pixels of the 320 x 240 case do reach; the byte
    // count is unaffected.
    const auto v = static_cast<std::uint16_t>(first + i);
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  return out;
}

// With width, height and depth all given, no prompt may appear between the banner and the values.
TEST(Briskel, GivenValuesConvertWithoutDetection) {
  ScratchDir dir;
  // Top row: red with bit 15, green; bottom row: blue, white.
  dir.write("in.raw", {0x1F, 0x80, 0xE0, 0x03, 0x00, 0x7C, 0xFF, 0x7F});
  const auto result = briskel({"-w=2", "-h=2", "-d=16", "in.raw", "out.tga"}, dir);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kBanner + values(2, 2, 16, 0) + "\n 8 bytes to decode \n" + kDone);
  // The bottom row comes first: blue 0x7C00 becomes 0x001F and white stays 0x7FFF. In the top row
  // 0x801F becomes 0xFC00, so red moves to the high field while bit 15 is kept, and green 0x03E0
  // does not change.
  EXPECT_EQ(testing::read_file(dir.path("out.tga")),
            concat(tga_header(2, 2, 16, 1), {0x1F, 0x00, 0xFF, 0x7F, 0x00, 0xFC, 0xE0, 0x03}));
}

// The offset has to reach three places: the depth probe, the height sum and the pixel read. The
// file holds 520 bytes, so (520 - 512) / (2 pixels * 2 bytes) gives 2 rows; counting from the
// start of the file would give 130.
TEST(Briskel, OffsetMovesDetectionAndConversion) {
  ScratchDir dir;
  // 512 bytes of an 8-bit ramp, which alone would be refused, then a 2 x 2 16-bit picture.
  Bytes lead(512);
  for (std::size_t i = 0; i < lead.size(); ++i) lead[i] = static_cast<std::uint8_t>(10 + i % 64);
  dir.write("in.raw", concat(lead, ramp16(4)));
  const auto result = briskel({"-o=512", "-w=2", "in.raw", "out.tga"}, dir);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kBanner + kDepthPrompt + " 16-bit detected\n" + kHeightPrompt + "2 Deduced\n" +
                            values(2, 2, 16, 512) + "\n 8 bytes to decode \n" + kDone);
  // 0x1236, 0x1237 then 0x1234, 0x1235 with red and blue exchanged.
  const Bytes bottom_then_top = {0x24, 0x5A, 0x24, 0x5E, 0x24, 0x52, 0x24, 0x56};
  EXPECT_EQ(testing::read_file(dir.path("out.tga")), concat(tga_header(2, 2, 16, 1), bottom_then_top));
}

// Height is left out, so 12 bytes / (2 pixels * 3 bytes) gives 2 rows. The second row is written
// first, and each pixel is reversed within itself: 7, 8, 9 becomes 9, 8, 7.
TEST(Briskel, TwentyFourBitPixelsBecomeBlueGreenRed) {
  ScratchDir dir;
  dir.write("in.raw", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  const auto result = briskel({"-w=2", "-d=24", "in.raw", "out.tga"}, dir);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(testing::read_file(dir.path("out.tga")),
            concat(tga_header(2, 2, 24, 0), {9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}));
}

// A given depth of 8 is accepted with status 0, but no decode line is printed and no pixels are
// written. The header's depth field is then 0, not the 8 asked for.
TEST(Briskel, OtherDepthWritesTheHeaderAlone) {
  ScratchDir dir;
  dir.write("in.raw", Bytes(64, 7));
  const auto result = briskel({"-w=4", "-h=4", "-d=8", "in.raw", "out.tga"}, dir);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kBanner + values(4, 4, 8, 0) + kDone);
  EXPECT_EQ(testing::read_file(dir.path("out.tga")), tga_header(4, 4, 0, 0));
}

// A row takes 320 * 2 = 640 bytes, and 153600 / 640 = 240. The output is the same number of pixel
// bytes behind an 18-byte header.
TEST(Briskel, HeightIsDeducedFromTheFileSize) {
  ScratchDir dir;
  dir.write("in.raw", ramp16(320 * 240));
  const auto result = briskel({"-w=320", "-d=16", "in.raw", "out.tga"}, dir);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kBanner + kHeightPrompt + "240 Deduced\n" + values(320, 240, 16, 0) +
                            "\n 153600 bytes to decode \n" + kDone);
  EXPECT_EQ(testing::read_file(dir.path("out.tga")).size(), 18u + 153600u);
}

// One command line with its expected result. The label becomes part of the test's name, so it must
// be unique in its table and use only letters, digits and underscores.
struct ArgumentCase {
  const char* label;
  Args args;
  int status;
  std::string out;  // after the banner
};

class BriskelArguments : public ::testing::TestWithParam<ArgumentCase> {};

// The source is 64 bytes long, which the size-related rows of the table rely on. None of the cases
// may leave out.tga behind, even those that fail after the values have been printed.
TEST_P(BriskelArguments, ReportAndStatus) {
  const ArgumentCase& c = GetParam();
  ScratchDir dir;
  dir.write("in.raw", Bytes(64, 1));
  const auto result = briskel(c.args, dir);
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.out, kBanner + c.out);
  EXPECT_FALSE(dir.exists("out.tga"));
}

// Compared as a whole with the tool's output, so spacing, spelling and blank lines count.
const std::string kUsage =
    "SYNTAX: BRISKEL {-whdo} Souce Destination\n\n"
    "  Converts 16 and 24 bit PSX RAW images to Targa format.\n\n"
    "    -w specifies image width (i.e. -w=320 for 320 pixels wide)\n"
    "    -h specifies image height ( -h=240 for 240 lines high)\n"
    "    -d specifies image depth ( -d=16 or -d=24 for bit depth)\n"
    "    -o specified image data offset (-o=512 will begin reading 512 bytes into the file)\n\n"
    "  All options default to 'Auto-Detect' AI if not specified \n\n";
// Expected when there are enough arguments to get past the usage text but fewer than two of them
// are file names.
const std::string kNoFileName = "Filename Argument Error: No source or destination filename detected\n\n";

// Fewer than two arguments give the usage text and status 0; the other cases end with status 1.
// The number in brackets is the argument's position counted from 1, options included. For
// rows_past_the_end, 4 * 100 * 2 = 800 bytes are needed and 64 exist. For offset_past_the_end the
// height comes out as 0, yet the short-source error is the one expected, so that check precedes
// the one for empty pictures. An unwritable destination shows no decode line, so the file is
// opened before that line is printed.
INSTANTIATE_TEST_SUITE_P(
    Cases, BriskelArguments,
    ::testing::Values(
        ArgumentCase{"no_arguments", {}, 0, kUsage}, ArgumentCase{"one_argument", {"in.raw"}, 0, kUsage},
        ArgumentCase{"one_file_name", {"-w=320", "in.raw"}, 1, kNoFileName},
        ArgumentCase{"options_only", {"-w=320", "-h=240"}, 1, kNoFileName},
        ArgumentCase{"third_file_name", {"in.raw", "out.tga", "more"}, 1, "Argument Error: (3) more"},
        ArgumentCase{"third_after_option", {"-d=16", "in.raw", "out.tga", "x"}, 1, "Argument Error: (4) x"},
        // An unknown option letter is a file name.
        ArgumentCase{"unknown_option", {"-x=1", "in.raw", "out.tga"}, 1, "Argument Error: (3) out.tga"},
        ArgumentCase{"negative_number", {"-w=-5", "in.raw", "out.tga"}, 1, "Argument Error: (1) -w=-5"},
        ArgumentCase{
            "side_beyond_targa", {"in.raw", "out.tga", "-h=70000"}, 1, "Argument Error: (3) -h=70000"},
        ArgumentCase{
            "missing_source", {"gone.raw", "out.tga"}, 1, "ERROR: Can not open source file: gone.raw\n\n"},
        ArgumentCase{"rows_past_the_end",
                     {"-w=4", "-h=100", "-d=16", "in.raw", "out.tga"},
                     1,
                     values(4, 100, 16, 0) +
                         "  ERROR: Source file in.raw is too short for the image data\n\n"},
        ArgumentCase{"offset_past_the_end",
                     {"-w=4", "-d=16", "-o=100", "in.raw", "out.tga"},
                     1,
                     kHeightPrompt + "0 Deduced\n" + values(4, 0, 16, 100) +
                         "  ERROR: Source file in.raw is too short for the image data\n\n"},
        ArgumentCase{"unwritable_destination",
                     {"-w=4", "-h=2", "-d=16", "in.raw", "no/dir/out.tga"},
                     1,
                     values(4, 2, 16, 0) + "  ERROR: Cannot open file no/dir/out.tga for output\n\n"}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// getnum: digits from the last one backwards, characters not validated.
TEST(Briskel, NumbersAreReadDigitByDigitFromTheEnd) {
  struct Case {
    std::string option;
    long long offset;
  };
  ScratchDir dir;
  dir.write("in.raw", Bytes(4, 1));
  // Each character counts as its code less that of '0', weighted by ten per place: "3:" is 3 * 10
  // + 10 = 40 and "1a" is 10 + 49 = 59. No digits give 0, leading zeros do not mean octal, and a
  // number too large stops at the 32-bit signed maximum.
  for (const Case& c :
       {Case{"-o=512", 512}, Case{"-o=007", 7}, Case{"-o=", 0}, Case{"-o=3:", 40},  // ':' counts as digit 10
        Case{"-o=1a", 59},                                                          // 'a' counts as 49
        Case{"-o=99999999999999999999", 2147483647}}) {
    SCOPED_TRACE(c.option);
    // Depth 8 ends with the header alone, so an offset far beyond the 4-byte file still succeeds
    // and its parsed value can be read from the output.
    const auto result = briskel({"-w=1", "-h=1", "-d=8", c.option, "in.raw", "out.tga"}, dir);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kBanner + values(1, 1, 8, c.offset) + kDone);
  }
}

// File contents with the depth verdict they should lead to. A status of 0 means that a depth was
// found and the conversion then went through.
struct DepthCase {
  const char* label;
  Bytes contents;
  std::string outcome;  // after the prompt
  int status;
};

class BriskelDepth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(BriskelDepth, DetectionOutcome) {
  const DepthCase& c = GetParam();
  ScratchDir dir;
  dir.write("in.raw", c.contents);
  // Width and height are given so that depth is the only thing detected, and so small that the
  // sample bytes also suffice for the picture: 2 pixels need 4 bytes at 16 bits or 6 at 24.
  const auto result = briskel({"-w=2", "-h=1", "in.raw", "out.tga"}, dir);
  EXPECT_EQ(result.status, c.status);
  const std::string expected = kBanner + kDepthPrompt + c.outcome;
  // After a detected depth the values and decode text follow, so just the start is compared. A
  // failed detection must end the output, so there the whole text has to match.
  if (c.status == 0)
    EXPECT_EQ(result.out.substr(0, expected.size()), expected);
  else
    EXPECT_EQ(result.out, expected);
}

const std::string kLowDepth =
    "\n\n This is either an 8 or 4 bit image (not supported)  or briskel if having problems "
    "detecting bit-depth\n\n";
const std::string kUndetectable = "  ERROR!\n\n BRISKEL cannot auto-detect image depth\n\n";

// In smooth_24bit, bytes three apart differ by 1 while neighbours differ by 40. In
// signed_bytes_16bit the low bytes are -3, 0 and 3 when signed; unsigned, the first would be 253,
// far from the others. In unusable_groups_first, six bytes with five zeros and six ending in five
// sevens come before the smooth data, so the probe has to go on to later groups. Running out of
// input, or having none, is reported as undetectable.
INSTANTIATE_TEST_SUITE_P(
    Cases, BriskelDepth,
    ::testing::Values(
        DepthCase{"smooth_16bit", ramp16(3), " 16-bit detected\n", 0},
        // Bytes compare as signed: low bytes 0xFD, 0x00, 0x03 are close neighbours.
        DepthCase{"signed_bytes_16bit", {0xFD, 0x00, 0x00, 0x01, 0x03, 0x01}, " 16-bit detected\n", 0},
        DepthCase{"smooth_24bit", {10, 50, 90, 11, 51, 91}, " 24-bit detected\n", 0},
        // Groups with more than three zeros or a flat tail are passed over.
        DepthCase{"unusable_groups_first",
                  concat({0, 0, 0, 0, 5, 0, 9, 7, 7, 7, 7, 7}, {10, 50, 90, 11, 51, 91}),
                  " 24-bit detected\n", 0},
        DepthCase{"byte_ramp", {10, 11, 12, 13, 14, 15}, kLowDepth, 1},
        DepthCase{"no_smallest_sum", {1, 2, 3, 3, 2, 1}, kUndetectable, 1},
        DepthCase{"end_of_input", Bytes(600, 0), kUndetectable, 1}, DepthCase{"empty", {}, kUndetectable, 1}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// Places the same two bytes twice in a file of zeros; the distance between them decides which
// width is reported.
struct WidthCase {
  const char* label;
  int depth;
  long long offset;
  std::size_t first;  // where the first non-zero pair A, B stands
  std::size_t again;  // where it is placed again
  std::string outcome;
};

class BriskelWidth : public ::testing::TestWithParam<WidthCase> {};

TEST_P(BriskelWidth, DetectionOutcome) {
  const WidthCase& c = GetParam();
  ScratchDir dir;
  // The 4096 bytes also cover the conversion that follows detection: the largest case, 640 pixels
  // at 16 bits, needs 1280.
  Bytes contents(4096, 0);
  contents[c.first] = contents[c.again] = 0x12;
  contents[c.first + 1] = contents[c.again + 1] = 0x34;
  dir.write("in.raw", contents);
  const auto result = briskel({"-d=" + std::to_string(c.depth), "-h=1", "-o=" + std::to_string(c.offset),
                               "in.raw", "out.tga"},
                              dir);
  EXPECT_EQ(result.status, 0);
  const std::string expected = kBanner + kWidthPrompt + c.outcome;
  // Just the start is compared, because the values and decode text come after the outcome. A width
  // that cannot be detected is no failure: the default is used and the status stays 0.
  EXPECT_EQ(result.out.substr(0, expected.size()), expected);
}

const std::string kDefaultWidth = "\nCannot detect image width (setting to default 320)\n\n";

// Each read of C, D itself moves on 2 bytes. With A at 4 the steps land on 6 + 636 = 642, 644 + 76
// = 720, 722 + 300 = 1022 and 1024 + 252 = 1276, which are the positions used below. An offset of
// 100 shifts the whole pattern: 104 + 1018 = 1122. In pair_before_offset the pair at 642 becomes
// the first one found, and nothing repeats it.
INSTANTIATE_TEST_SUITE_P(
    Cases, BriskelWidth,
    ::testing::Values(
        // From just after B, 16-bit steps skip 636, 76, 300 and 252 bytes before reading C, D.
        WidthCase{"w320", 16, 0, 4, 642, " 320 Detected\n"},
        WidthCase{"w360", 16, 0, 4, 720, " 360 Detected\n"},
        WidthCase{"w512", 16, 0, 4, 1022, " 512 Detected\n"},
        WidthCase{"w640", 16, 0, 4, 1276, " 640 Detected\n"},
        WidthCase{"w360_24bit", 24, 0, 0, 1072, " 360 Detected\n"},
        WidthCase{"w512_after_offset", 16, 100, 104, 1122, " 512 Detected\n"},
        // The pair before the offset is not looked at.
        WidthCase{"pair_before_offset", 16, 8, 4, 642, kDefaultWidth},
        WidthCase{"none", 16, 0, 4, 2000, kDefaultWidth}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// An empty file would otherwise "detect" 320 x 0 and write a header alone.
TEST(Briskel, RefusesAPictureOfNoPixels) {
  ScratchDir dir;
  dir.write("empty.raw", {});
  const auto result = briskel({"-d=16", "empty.raw", "out.tga"}, dir);
  EXPECT_EQ(result.status, 1);
  // Past the end every byte reads alike, so the first width step matches.
  EXPECT_EQ(result.out, kBanner + kWidthPrompt + " 320 Detected\n" + kHeightPrompt + "0 Deduced\n" +
                            values(320, 0, 16, 0) + "  ERROR: Image of 320 x 0 pixels holds no pixels\n\n");
  EXPECT_FALSE(dir.exists("out.tga"));
}

// The depth probe stops where the file ended when opened, whatever is appended later.
TEST(BriskelDetection, DepthProbeEndsAtTheSizeSeenAtOpen) {
  ScratchDir dir;
  // The zeros give the probe nothing to decide on, so it has to run to the end. Their count
  // divides by six, so the bytes added later would start on a six-byte boundary.
  const std::string path = dir.write("growing.raw", Bytes(3 * 4096, 0));
  auto in = InputStream::open(path);
  ASSERT_TRUE(in);
  {
    // The inner scope closes the stream, so the added bytes are in the file before the probe runs.
    // They form a smooth 16-bit ramp, and a probe that read them could report 16-bit instead.
    std::ofstream more(path, std::ios::binary | std::ios::app);
    const Bytes smooth = ramp16(64);
    more.write(reinterpret_cast<const char*>(smooth.data()), static_cast<std::streamsize>(smooth.size()));
  }
  EXPECT_EQ(detect_depth(*in, 0), DepthGuess::undetectable);
}

// The limit of 65535 is tested on a deduced height: 140000 bytes / (1 pixel * 2 bytes) = 70000
// rows. The argument check that refuses -h=70000 never sees this number, so a second check is
// needed after deduction.
TEST(Briskel, RefusesAHeightTargaCannotHold) {
  ScratchDir dir;
  dir.write("in.raw", Bytes(2 * 70000, 1));
  const auto result = briskel({"-w=1", "-d=16", "in.raw", "out.tga"}, dir);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, kBanner + kHeightPrompt + "70000 Deduced\n" + values(1, 70000, 16, 0) +
                            "  ERROR: Image of 1 x 70000 pixels is too large for Targa output\n\n");
  EXPECT_FALSE(dir.exists("out.tga"));
}

TEST(Briskel, LargerPictureDecodesWithFfmpeg) {
  if (!testing::on_path("ffmpeg")) GTEST_SKIP() << "ffmpeg is not on PATH";
  ScratchDir dir;
  constexpr int kWidth = 40, kHeight = 30;
  Bytes rgb;
  // The first channel grows with x and the second with y, so a mirrored or upside-down picture
  // would not match. The largest value is 255 and the smallest 0, so the cast to a byte loses
  // nothing.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int v : {x * 6, y * 8, 255 - x * 3}) rgb.push_back(static_cast<std::uint8_t>(v));
  dir.write("in.raw", rgb);
  ASSERT_EQ(briskel({"-w=40", "-d=24", "in.raw", "out.tga"}, dir).status, 0);
  Bytes bgr;
  ASSERT_TRUE(testing::capture_command("ffmpeg -v error -i '" + dir.path("out.tga") +
                                           "' -f rawvideo -pix_fmt bgr24 -",
                                       bgr));
  ASSERT_EQ(bgr.size(), rgb.size());
  // The decoder delivers blue first, so its bytes are compared crosswise with the source's
  // red-first ones. ASSERT stops at the first wrong pixel instead of reporting every one after it.
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    ASSERT_EQ(bgr[i], rgb[i + 2]) << "pixel " << i / 3;
    ASSERT_EQ(bgr[i + 1], rgb[i + 1]) << "pixel " << i / 3;
    ASSERT_EQ(bgr[i + 2], rgb[i]) << "pixel " << i / 3;
  }
}

}  // namespace
}  // namespace psx::consoletools
