/*
 * Runs CARVELT as a separate program on TIM pictures built in memory and checks its status, its
 * printed report and the Targa bytes. The tim16, tim24 and indexed helpers make valid pictures,
 * tim_bytes turns them into file contents, and small patching helpers then damage single header
 * bytes for the refusal cases. Expected output follows the tool's order: banner, recognition,
 * mode, size, then an error or the decode line. A last test hands converted pictures to ffmpeg for
 * a second opinion on row order and colours.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "consoletools/common/banner.h"
#include "consoletools/tests/tool_runner.h"

namespace psx::consoletools {
namespace {

using authoring::TimClut;
using authoring::TimMode;
using authoring::TimPicture;
using testing::Bytes;
using testing::concat;
using testing::ScratchDir;
using testing::tim_bytes;

const std::string kBanner = banner_text("CARVELT");
// Targa header for 2 x 2 pixels at 16 bits: type 2 (uncompressed true colour), the sides as 16-bit
// fields with the low byte first, then depth 16 and a descriptor of 1 for the single attribute
// bit.
const Bytes kHeader16x2x2 = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 16, 1};

testing::ToolResult carvelt(const std::vector<std::string>& args, const ScratchDir& dir) {
  return testing::run_tool(CARVELT_PATH, args, dir);
}

// Colours are 16-bit values with red in the low five bits, listed from the top row down. No colour
// table is set, so the image block directly follows the file header.
TimPicture tim16(std::uint16_t width, std::uint16_t height, const std::vector<std::uint16_t>& colours) {
  TimPicture picture;
  picture.mode = TimMode::bpp16;
  picture.image = authoring::tim_image_from_colours(width, height, colours);
  return picture;
}

// Takes packed red, green, blue bytes without row padding; the rows of the resulting image can
// still be padded, as the three-pixel case shows.
TimPicture tim24(std::uint16_t width, std::uint16_t height, const Bytes& rgb) {
  TimPicture picture;
  picture.mode = TimMode::bpp24;
  picture.image = authoring::tim_image_from_rgb(width, height, rgb);
  return picture;
}

// Covers the text up to the size lines, which a successful run and a late failure have in common;
// callers append what follows.
std::string report(const std::string& name, const std::string& mode, int width, int height) {
  return kBanner + name + " - Image Data file (TIM) recognized\n\n     MODE: " + mode +
         "\n\n     Width (pixels): " + std::to_string(width) +
         "\n     Height (lines): " + std::to_string(height) + "\n";
}

// Both too few and too many arguments print the usage text, and with status 0. The named files do
// not exist, yet no open error is expected, so the count is checked first.
TEST(Carvelt, UsageUnlessExactlyTwoArguments) {
  ScratchDir dir;
  const std::string usage = kBanner +
                            "SYNTAX: CARVELT Souce Destination\n\n"
                            "  Converts 16 and 24 bit PSX standard images to Targa format.\n\n";
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"a.tim"},
                                               std::vector<std::string>{"a.tim", "b.tga", "c"}}) {
    const auto result = carvelt(args, dir);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, usage);
  }
}

TEST(Carvelt, SixteenBitRowsBottomFirstWithRedAndBlueExchanged) {
  ScratchDir dir;
  // Top row: pure red with bit 15, green; bottom row: blue, white.
  dir.write("in.tim", tim_bytes(tim16(2, 2, {0x801F, 0x03E0, 0x7C00, 0x7FFF})));
  const auto result = carvelt({"in.tim", "out.tga"}, dir);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, report("in.tim", "15/16-bit", 2, 2) + "\n 8 bytes to decode \n\n");
  // Blue 0x7C00 turns into 0x001F and white stays as it is; these form the bottom row and are
  // written first. Then 0x801F turns into 0xFC00, with bit 15 kept, and green 0x03E0 is unchanged.
  EXPECT_EQ(testing::read_file(dir.path("out.tga")),
            concat(kHeader16x2x2, {0x1F, 0x00, 0xFF, 0x7F, 0x00, 0xFC, 0xE0, 0x03}));
}

TEST(Carvelt, ColourTableBlockIsSteppedOverBeforeThePixels) {
  ScratchDir dir;
  TimPicture picture = tim16(2, 2, {0x801F, 0x03E0, 0x7C00, 0x7FFF});
  // The four entries put a block of 12 + 8 = 20 bytes between the file header and the image block.
  // Its colours do not occur in the picture, so reading them as pixels would change the output,
  // which must equal that of the same picture without a table.
  picture.clut = TimClut{.width = 4, .height = 1, .colours = {0x1111, 0x2222, 0x3333, 0x4444}};
  dir.write("in.tim", tim_bytes(picture));
  const auto result = carvelt({"in.tim", "out.tga"}, dir);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(testing::read_file(dir.path("out.tga")),
            concat(kHeader16x2x2, {0x1F, 0x00, 0xFF, 0x7F, 0x00, 0xFC, 0xE0, 0x03}));
}

// Each pixel's three bytes are reversed and the lower row goes first, so the output starts with 9,
// 8, 7. A 24-bit header carries descriptor 0, having no attribute bit.
TEST(Carvelt, TwentyFourBitPixelsBecomeBlueGreenRed) {
  ScratchDir dir;
  // Two rows of two pixels; 6 bytes a row, no padding.
  dir.write("in.tim", tim_bytes(tim24(2, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})));
  const auto result = carvelt({"in.tim", "out.tga"}, dir);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, report("in.tim", "24 bit", 2, 2) + "\n 12 bytes to decode \n\n");
  const Bytes header = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0};
  EXPECT_EQ(testing::read_file(dir.path("out.tga")), concat(header, {9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}));
}

// The second row starts at byte 10 of the pixel data, not at byte 9. Without stepping over the
// padding byte, each pixel of that row would be read one byte early. The padding is not copied
// either: the output has 18 pixel bytes.
TEST(Carvelt, PaddedTwentyFourBitRowsAreTakenAtTheirStoredLength) {
  ScratchDir dir;
  // Three pixels (9 bytes) in rows of 5 units (10 bytes).
  dir.write("in.tim", tim_bytes(tim24(3, 2,
                                      {1, 2, 3, 4, 5, 6, 7, 8, 9,  //
                                       11, 12, 13, 14, 15, 16, 17, 18, 19})));
  const auto result = carvelt({"in.tim", "out.tga"}, dir);
  EXPECT_EQ(result.status, 0);
  const Bytes header = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 24, 0};
  EXPECT_EQ(testing::read_file(dir.path("out.tga")),
            concat(header, {13, 12, 11, 16, 15, 14, 19, 18, 17, 3, 2, 1, 6, 5, 4, 9, 8, 7}));
}

// A source file the tool must turn down, with the text it should print about it. The label serves
// as the test name, so it must be unique and hold only letters, digits and underscores.
struct RefusalCase {
  const char* label;
  Bytes contents;
  std::string message;  // after "<name> - "
};

class CarveltRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(CarveltRefusal, StopsWithStatusOneAndNoOutput) {
  const RefusalCase& c = GetParam();
  ScratchDir dir;
  dir.write("in.tim", c.contents);
  const auto result = carvelt({"in.tim", "out.tga"}, dir);
  EXPECT_EQ(result.status, 1);
  // The whole output is compared, so nothing may be printed after the refusal.
  EXPECT_EQ(result.out, kBanner + "in.tim - " + c.message);
  EXPECT_FALSE(dir.exists("out.tga"));
}

// Builds a valid 4 x 4 picture with a colour table, so the mode alone is the ground for refusing
// it. The table's presence is flagged in the same header field as the mode, and the tool has to
// tell the two apart.
TimPicture indexed(TimMode mode) {
  TimPicture picture;
  picture.mode = mode;
  picture.clut = TimClut{.width = 16, .height = 1, .colours = std::vector<std::uint16_t>(16)};
  picture.image = authoring::tim_image_from_indices(mode, 4, 4, Bytes(16, 1));
  return picture;
}

// Byte 4 is the low byte of the field holding the mode and the colour table flag. Taking the array
// by value leaves the caller's copy as it was.
Bytes with_mode(Bytes tim, std::uint8_t mode) {
  tim[4] = mode;
  return tim;
}

// Claims 2 x 100 pixels but holds two rows.
Bytes short_tim() {
  Bytes tim = tim_bytes(tim16(2, 2, {1, 2, 3, 4}));
  // Byte 18 is the low byte of the height, whose high byte is 0 here. The picture then claims 2 *
  // 100 * 2 = 400 bytes of pixels while 8 are stored.
  tim[18] = 100;
  return tim;
}

// Changes the low byte of a 16-bit size field; the high byte is already 0 in these small pictures,
// so the field takes exactly this value.
Bytes with_byte(Bytes tim, std::size_t at, std::uint8_t value) {
  tim[at] = value;
  return tim;
}

const std::string kRecognized = "Image Data file (TIM) recognized\n\n";

// The size lines are printed before the emptiness check, so the same numbers appear once in the
// report and again in the error.
std::string empty_picture(const std::string& mode, int width, int height) {
  return kRecognized + "     MODE: " + mode + "\n\n     Width (pixels): " + std::to_string(width) +
         "\n     Height (lines): " + std::to_string(height) + "\n  ERROR: Image of " + std::to_string(width) +
         " x " + std::to_string(height) + " pixels holds no pixels\n\n";
}

// An unsupported or unknown mode ends the output before any size is printed. In header_cut_short
// the file stops after 8 bytes, so both size fields lie past the end and come out as 65535, and
// the length check then refuses the picture. TIM stores widths in 16-bit units, so for 24-bit
// pictures the pixel count is units * 2 / 3 rounded down: 3 units give 2 pixels and 1 unit gives
// 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, CarveltRefusal,
    ::testing::Values(
        RefusalCase{"not_a_tim", Bytes{0x41, 0, 0, 0},
                    "\n\nFile is not standard PSX image type.  Data could be RAW or other type\n"
                    "Use either GLIMVEX to check type or DUNMERE to convert RAW data\n\n"},
        RefusalCase{"four_bit", tim_bytes(indexed(TimMode::bpp4)),
                    kRecognized + "     UNSUPPORTED MODE: 4-bit (use PELLIMAR for this image)\n\n"},
        RefusalCase{"eight_bit", tim_bytes(indexed(TimMode::bpp8)),
                    kRecognized + "     UNSUPPORTED MODE: 8-bit (use PELLIMAR for this image)\n\n"},
        RefusalCase{"unknown_mode", with_mode(tim_bytes(tim16(2, 2, {})), 4),
                    kRecognized + "     MODE: Unknown\n"},
        RefusalCase{"rows_past_the_end", short_tim(),
                    kRecognized + "     MODE: 15/16-bit\n\n     Width (pixels): 2\n"
                                  "     Height (lines): 100\n"
                                  "  ERROR: Source file in.tim is too short for the image data\n\n"},
        RefusalCase{"header_cut_short", Bytes{0x10, 0, 0, 0, 2, 0, 0, 0},
                    kRecognized + "     MODE: 15/16-bit\n\n     Width (pixels): 65535\n"
                                  "     Height (lines): 65535\n"
                                  "  ERROR: Source file in.tim is too short for the image data\n\n"},
        // Width field at byte 16, height at 18.
        RefusalCase{"no_columns", with_byte(tim_bytes(tim16(2, 2, {1, 2, 3, 4})), 16, 0),
                    empty_picture("15/16-bit", 0, 2)},
        RefusalCase{"no_rows", with_byte(tim_bytes(tim16(2, 2, {1, 2, 3, 4})), 18, 0),
                    empty_picture("15/16-bit", 2, 0)},
        // One 16-bit unit is less than one 24-bit pixel.
        RefusalCase{"unit_narrower_than_a_pixel", with_byte(tim_bytes(tim24(2, 2, Bytes(12, 9))), 16, 1),
                    empty_picture("24 bit", 0, 2)}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

TEST(Carvelt, FilesThatCannotBeOpened) {
  ScratchDir dir;
  auto result = carvelt({"missing.tim", "out.tga"}, dir);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, kBanner + "ERROR: Can not open source file: missing.tim\n\n");

  dir.write("in.tim", tim_bytes(tim16(2, 2, {1, 2, 3, 4})));
  result = carvelt({"in.tim", "no/such/dir/out.tga"}, dir);
  EXPECT_EQ(result.status, 1);
  // The full report but no decode line shows that the destination is opened after the source has
  // been examined and before decoding is announced.
  EXPECT_EQ(result.out, report("in.tim", "15/16-bit", 2, 2) +
                            "  ERROR: Cannot open file no/such/dir/out.tga for output\n\n");
}

// A write that fails leaves what stood at the output path: here a link to a device.
TEST(Carvelt, FailedWriteKeepsAnOutputItDidNotCreate) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ScratchDir dir;
  dir.write("in.tim", tim_bytes(tim16(2, 2, {1, 2, 3, 4})));
  // Opening /dev/full works but writing to it fails for lack of space, so the error arises after
  // the decode line. The output is just 26 bytes and can sit in a buffer until it is flushed, so a
  // failure at that point has to be noticed too.
  std::filesystem::create_symlink("/dev/full", dir.path("out.tga"));
  const auto result = carvelt({"in.tim", "out.tga"}, dir);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, report("in.tim", "15/16-bit", 2, 2) + "\n 8 bytes to decode \n" +
                            "  ERROR: Cannot write file out.tga\n\n");
  // is_symlink looks at the link itself, not at the device behind it, so this fails if the tool's
  // cleanup removed the link.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path("out.tga")));
}

// An independent reader sees the picture the right way up and in the right colours.
TEST(Carvelt, LargerPicturesDecodeWithFfmpeg) {
  if (!testing::on_path("ffmpeg")) GTEST_SKIP() << "ffmpeg is not on PATH";
  ScratchDir dir;
  constexpr std::uint16_t kWidth = 64, kHeight = 48;
  std::vector<std::uint16_t> colours;
  Bytes rgb;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // Each channel follows a different pattern over x and y, so swapped channels or a flipped
      // picture cannot pass. Values stay below 32 to fit the five-bit fields.
      const int r = x % 32, g = y % 32, b = (x + y) % 32;
      colours.push_back(static_cast<std::uint16_t>(r | (g << 5) | (b << 10)));
      // The 24-bit source holds the same five bits shifted to the top of each byte, so one
      // reference array serves both files.
      for (int v : {r, g, b}) rgb.push_back(static_cast<std::uint8_t>(v << 3));
    }
  dir.write("deep.tim", tim_bytes(tim24(kWidth, kHeight, rgb)));
  dir.write("high.tim", tim_bytes(tim16(kWidth, kHeight, colours)));
  // Both depths go through the same check; the trace names the file in a failure message. An
  // ASSERT that fails ends the whole test, so the second file is then not tried.
  for (const std::string name : {"deep", "high"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(carvelt({name + ".tim", name + ".tga"}, dir).status, 0);
    Bytes bgr;
    ASSERT_TRUE(testing::capture_command("ffmpeg -v error -i '" + dir.path(name + ".tga") +
                                             "' -f rawvideo -pix_fmt bgr24 -",
                                         bgr));
    // Comes before the loop because the loop indexes both arrays by the same position.
    ASSERT_EQ(bgr.size(), rgb.size());
    for (std::size_t i = 0; i < bgr.size(); i += 3) {
      // Five significant bits per channel survive either way of widening them.
      ASSERT_EQ(bgr[i] >> 3, rgb[i + 2] >> 3) << "pixel " << i / 3;
      ASSERT_EQ(bgr[i + 1] >> 3, rgb[i + 1] >> 3) << "pixel " << i / 3;
      ASSERT_EQ(bgr[i + 2] >> 3, rgb[i] >> 3) << "pixel " << i / 3;
    }
  }
}

}  // namespace
}  // namespace psx::consoletools
