/*
 * Runs the GLIMVEX program on small files built in memory and compares its exit status and whole
 * standard output with the expected text. Helpers build the inputs, either through the TIM encoder
 * or by placing bytes at offsets in a zeroed block. A table pairs each input with its report, and
 * the parameterised test writes the file into a fresh folder, runs the tool there and puts the
 * banner and file name before the report. Because the comparison is exact, spacing, blank lines
 * and spelling in the expected strings all count.
 */
#include <gtest/gtest.h>

#include <cstdint>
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
using testing::ScratchDir;
using testing::tim_bytes;

// kUsage is built from kBanner when the program starts, and objects in one file are initialised
// from top to bottom, so kBanner has to stay first.
const std::string kBanner = banner_text("GLIMVEX");
const std::string kUsage = kBanner + "SYNTAX: GLIMVEX filename\n\n  Gives you information on PSX files.\n\n";

// The tool runs with `dir` as its working folder, so tests pass bare file names and the printed
// report holds no temporary path.
testing::ToolResult glimvex(const std::vector<std::string>& args, const ScratchDir& dir) {
  return testing::run_tool(GLIMVEX_PATH, args, dir);
}

// Bytes of `size` zeros with values placed at given offsets.
Bytes header(std::size_t size, std::vector<std::pair<std::size_t, Bytes>> fields) {
  Bytes out(size, 0);
  // Each field must end within `size`, because std::copy writes without checking. Fields are
  // applied in order, so a later one wins where two overlap.
  for (const auto& [offset, bytes] : fields)
    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(offset));
  return out;
}

Bytes le32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}

// The region letter lands at offset 113, behind the space at 112. Load address 0x80010000 plus
// length 0x1800 is 0x80011800, and the reports expect an end address of 0x80012000, another 0x800
// on; changing either field here means changing that text too.
Bytes exe_with_region(char region) {
  return header(2048, {{0, {'P', 'S', '-', 'X', ' ', 'E', 'X', 'E'}},
                       {16, le32(0x80010000)},
                       {24, le32(0x80010000)},
                       {28, le32(0x1800)},
                       {48, le32(0x801FFF00)},
                       {112, {' ', static_cast<std::uint8_t>(region)}}});
}

// There is no colour table, hence CLUT: NO in the report. The number of colours has to match the
// size, here 4 x 2 = 8, because tim_bytes turns a picture the encoder refuses into an empty file.
TimPicture sixteen_bit_tim() {
  TimPicture picture;
  picture.mode = TimMode::bpp16;
  picture.image = authoring::tim_image_from_colours(4, 2, std::vector<std::uint16_t>(8, 0x7FFF));
  return picture;
}

TimPicture indexed_tim(TimMode mode, std::uint16_t width, std::uint16_t height) {
  TimPicture picture;
  picture.mode = mode;
  // Distinct non-zero colours: read as width and height, they would show a wrong skip.
  std::vector<std::uint16_t> colours(16);
  // The last product, 0x1111 * 16 = 0x11110, is cut to 0x1110 by the cast, which is still non-zero
  // and unlike the other fifteen.
  for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = static_cast<std::uint16_t>(0x1111 * (i + 1));
  // Sixteen entries are used for 8-bit pictures as well, so a reader that assumed a 256-entry
  // table would skip too far and miss the image header.
  picture.clut = TimClut{.width = 16, .height = 1, .colours = colours};
  picture.image = authoring::tim_image_from_indices(mode, width, height,
                                                    Bytes(static_cast<std::size_t>(width) * height, 3));
  return picture;
}

TimPicture unknown_mode_tim() {
  TimPicture picture = sixteen_bit_tim();
  // The mode is changed after the picture is built, so the image block keeps its 4 x 2. With no
  // known depth to convert by, the report gives the width as 4 and labels it bytes.
  picture.mode = static_cast<TimMode>(5);
  return picture;
}

// One row of the table. `label` becomes the end of the test's name, so it must be unique and made
// of letters, digits and underscores. `file_name` is an input too: when the contents match no
// kind, its extension picks the text.
struct ReportCase {
  const char* label;
  std::string file_name;
  Bytes contents;
  std::string report;  // what follows "<name> - "
};

class GlimvexReport : public ::testing::TestWithParam<ReportCase> {};

TEST_P(GlimvexReport, PrintsTheKindAndItsHeaderFacts) {
  const ReportCase& c = GetParam();
  ScratchDir dir;
  dir.write(c.file_name, c.contents);
  const auto result = glimvex({c.file_name}, dir);
  // A file of unknown kind is still a success: the status is 0 for every row.
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kBanner + c.file_name + " - " + c.report + "\n");
}

// `code` is hexadecimal without padding, so a first byte of 0 gives "0" and 0xAB gives "ab". An
// empty file gives "ff", since reading past the end yields all bits set.
std::string unknown(const std::string& code, const std::string& lines) {
  return "Unknown ID/Header: (" + code + ")\n\n     Checking extensions:\n\n" + lines;
}

// Expected when the extension settles nothing either, as with data.xyz, with README, which has
// none, and with song.seq once its contents fail to match.
const char* const kUnknownFormat = " UNKNOWN DATA FORMAT     (possibly RAW or compressed data)\n";
const char* const kRawLine = "       UNKNOWN - BIN and DAT are usually extensions used with RAW data\n";
const char* const kVagLines =
    "       VAG Audio Data - Contains either 1 wavesample or or has a header (.VH)\n"
    "                        file associated with it.\n";

// Several counts need more than one byte, so a wrong byte order or a dropped high byte shows: 02
// 01 reads as 258 in the CEL row, 09 01 as 265 in the ANM row, 05 01 as 261 in the VAB row, and
// 74565 in the PMD row is 0x12345. VOICE.VAG and music.Xa show that capitals in an extension make
// no difference, and some.v2.dat that the last dot counts.
INSTANTIATE_TEST_SUITE_P(
    Kinds, GlimvexReport,
    ::testing::Values(
        ReportCase{"tim16", "pic.tim", tim_bytes(sixteen_bit_tim()),
                   "Image Data file (TIM)\n\n     CLUT: NO\n     MODE: 15-bit\n"
                   "\n     Width (pixels): 4\n     Height (lines): 2\n"},
        // Flag 0x09: the colour table is stepped over by its stored length.
        ReportCase{"tim8_clut", "pic.tim", tim_bytes(indexed_tim(TimMode::bpp8, 6, 3)),
                   "Image Data file (TIM)\n\n     CLUT: YES\n     MODE: 8-bit\n"
                   "\n     Width (pixels): 6\n     Height (lines): 3\n"},
        // 5 pixels fill 2 units, which count as 8 pixels.
        ReportCase{"tim4_clut", "pic.tim", tim_bytes(indexed_tim(TimMode::bpp4, 5, 7)),
                   "Image Data file (TIM)\n\n     CLUT: YES\n     MODE: 4-bit\n"
                   "\n     Width (pixels): 8\n     Height (lines): 7\n"},
        ReportCase{"tim24", "pic.tim",
                   [] {
                     // A lambda is used because the row needs a single expression while the
                     // picture takes several statements. Its pixel data is 3 x 2 pixels of 3
                     // bytes, 18 bytes in all.
                     TimPicture p;
                     p.mode = TimMode::bpp24;
                     p.image = authoring::tim_image_from_rgb(3, 2, Bytes(18, 9));
                     return tim_bytes(p);
                   }(),
                   "Image Data file (TIM)\n\n     CLUT: NO\n     MODE: 24 bit\n"
                   "\n     Width (pixels): 3\n     Height (lines): 2\n"},
        ReportCase{"tim_unknown_mode", "pic.tim", tim_bytes(unknown_mode_tim()),
                   "Image Data file (TIM)\n\n     CLUT: NO\n     MODE: Unknown\n"
                   "\n     Width (bytes): 4\n     Height (lines): 2\n"},
        // Past the end every field reads as all bits set; the CLUT skip stops at the end.
        ReportCase{"tim_truncated", "cut.tim", Bytes{0x10, 0, 0, 0},
                   "Image Data file (TIM)\n\n     CLUT: YES\n     MODE: Unknown\n"
                   "\n     Width (bytes): 65535\n     Height (lines): 65535\n"},
        ReportCase{"anm", "walk.anm", Bytes{0x21, 3, 0x04, 0, 0, 0x50, 7, 0, 9, 1},
                   "Animation Image Data (ANM)\n     ANM Version #: 3\n"
                   "     Texture Depth: 8-bit\n     Number of CLUTs: 5\n"
                   "     Number of Sequences: 7\n     Number of  Sprite Groups: 265\n"},
        ReportCase{"anm_4bit", "walk.anm", Bytes{0x21, 1, 0x00, 0, 0, 0x10, 1, 0, 2, 0},
                   "Animation Image Data (ANM)\n     ANM Version #: 1\n"
                   "     Texture Depth: 4-bit\n     Number of CLUTs: 1\n"
                   "     Number of Sequences: 1\n     Number of  Sprite Groups: 2\n"},
        ReportCase{"cel", "map.cel", Bytes{0x22, 1, 0, 0, 0x02, 0x01, 4, 3},
                   "Cell Graphics Data (CEL)\n     CEL Version #: 1\n     Number of Cells: 258\n"
                   "     Size of cell display window (width in cells): 4\n"
                   "     Size of cell display window (height in cells): 3\n"
                   "\n (Look for matching TIM and BGD files.\n"},
        ReportCase{"bgd", "map.bgd", Bytes{0x23, 2, 0, 0, 5, 4, 16, 8},
                   "Background/Surface Data (BGD)\n\n     BGD Version #: 2\n"
                   "     Number of cells: 20, (5x4)\n     Cell Size (Width X Height): 16, 8\n\n"
                   " (Look for a matching TIM file containing the actual frames.\n"},
        ReportCase{"tmd", "ship.tmd", header(16, {{0, {0x41}}, {8, le32(3)}}),
                   "3D Modeling Data (TMD)\n\n     Number of objects in file: 3\n"},
        ReportCase{"pmd", "ship.pmd", header(16, {{0, {0x42}}, {12, le32(74565)}}),
                   "High-Speed 3D Modeling Data (PMD)\n\n     Number of objects in file: 74565\n"},
        ReportCase{"tod", "run.tod", Bytes{0x50, 1, 0x08, 0x07, 99, 0, 0, 0},
                   "Realtime 3D Animation data/motion envelopes (TOD)\n\n     TOD Version: 1\n\n"
                   "     Frames per Second: 30\n     Total # of frames: 99\n"},
        ReportCase{
            "vab",
            "sound.vh",
            header(32, {{0, {'p', 'B', 'A', 'V'}}, {4, le32(7)}, {8, le32(12)}, {18, {2, 0}}, {22, {5, 1}}}),
            "Audio Data Header (VAB)\n\n     Format Version: 7\n     Bank ID: 12\n"
            "     Number of Programs: 2\n"
            "     Number of waveforms in matching VAG (VB) file: 261\n"
            "\n This file could have an associated VAG Data file (.VB)\n"},
        ReportCase{"exe_america", "SLUS_000.01", exe_with_region('N'),
                   "Executable Source (EXE)\n\n     Jump Address: $80010000\n"
                   "     Load Address: $80010000\n     End Address:  $80012000\n"
                   "     Code Legnth:  $1800\n     Stack:        $801fff00\n"
                   "\n     Territory: North America\n"},
        ReportCase{"exe_japan", "SLPS_000.01", exe_with_region('J'),
                   "Executable Source (EXE)\n\n     Jump Address: $80010000\n"
                   "     Load Address: $80010000\n     End Address:  $80012000\n"
                   "     Code Legnth:  $1800\n     Stack:        $801fff00\n"
                   "\n     Territory: Japan\n"},
        ReportCase{"exe_europe", "SLES_000.01", exe_with_region('E'),
                   "Executable Source (EXE)\n\n     Jump Address: $80010000\n"
                   "     Load Address: $80010000\n     End Address:  $80012000\n"
                   "     Code Legnth:  $1800\n     Stack:        $801fff00\n"
                   "\n     Territory: Europe\n"},
        ReportCase{"cnf", "SYSTEM.CNF", Bytes{'B', 'O', 'O', 'T', ' ', '=', '\n'},
                   "PSX Boot control file (CNF)\n  \n This is a ASCII text file that can be viewed\n"},
        ReportCase{"seq", "song.seq", Bytes{0x70, 0x51, 0x45, 0x53, 1, 0, 0, 0},
                   "Music Sequence file (SEQ)\n\n     SEQ Version: 1\n"
                   "     \nData is in FORMAT-1 SMF format.\n"},
        ReportCase{"sep", "songs.sep", Bytes{0x70, 0x50, 0x45, 0x53, 2, 0, 0, 0},
                   "Music Sequence Bundle (SEP) (Multiple SEQ files)\n\n     SEP Version: 2\n"},
        // The tag without "ES" matches no kind; the extension decides.
        ReportCase{"pq_without_es", "song.seq", Bytes{0x70, 0x51, 0x00, 0x00},
                   unknown("ffff", kUnknownFormat)},
        ReportCase{"ext_vb", "voice.vb", Bytes{0xAB, 0}, unknown("ab", kVagLines)},
        ReportCase{"ext_vag_capitals", "VOICE.VAG", Bytes{0, 0}, unknown("0", kVagLines)},
        ReportCase{"ext_str", "movie.str", Bytes{0x60, 0x01},
                   unknown("60", "       STR Stream data (Most likely a MDEC movie)\n")},
        ReportCase{"ext_da", "track.da", Bytes{1}, unknown("1", "       CD-DA format Audio \n")},
        ReportCase{"ext_xa", "music.Xa", Bytes{1}, unknown("1", "       ADPCM Audio Data\n")},
        ReportCase{"ext_bin", "disc.bin", Bytes{1}, unknown("1", kRawLine)},
        ReportCase{"ext_dat", "some.v2.dat", Bytes{1}, unknown("1", kRawLine)},
        ReportCase{"ext_wav", "track.wav", Bytes{'R', 'I', 'F', 'F'},
                   unknown("52",
                           "       Audio Data (file has .WAV extension but is most likely "
                           "CD-DA format\n")},
        ReportCase{"ext_other", "data.xyz", Bytes{1}, unknown("1", kUnknownFormat)},
        ReportCase{"no_extension", "README", Bytes{1}, unknown("1", kUnknownFormat)},
        ReportCase{"empty", "empty.str", Bytes{},
                   unknown("ff", "       STR Stream data (Most likely a MDEC movie)\n")}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// Asking for help and giving nothing at all end alike, with status 0. The folder is empty, so a
// tool that took "?" for a file name would print an open error instead.
TEST(Glimvex, UsageForNoArgumentOrQuestionMark) {
  ScratchDir dir;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"?"}, std::vector<std::string>{"/?"}}) {
    const auto result = glimvex(args, dir);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kUsage);
  }
}

TEST(Glimvex, FileThatCannotBeOpened) {
  ScratchDir dir;
  // The name "." is the scratch folder itself: it exists, but is reported like a missing file and
  // not as "Not a regular file".
  for (const std::string name : {"missing.tim", "."}) {
    const auto result = glimvex({name}, dir);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kBanner + "ERROR: Can not open file: " + name + "\n\n");
  }
}

}  // namespace
}  // namespace psx::consoletools
