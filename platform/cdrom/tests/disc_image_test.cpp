/*
 * Exercises the path from cue sheet text to readable disc sectors. The parser tests look at the
 * parsed sheet or its error message, the image tests write small files to a temporary folder, open
 * them and compare sectors with generated ones, and the last test opens files directly by path.
 * Whatever layout a file stores, reads hand back 2352-byte raw sectors addressed by LBA on the
 * whole disc, so the expected values come from sector generators given that LBA. Opening gives
 * either an image or an error text, and most tests stop at once when a needed image is absent.
 */
#include "platform/cdrom/disc_image.h"

#include <gtest/gtest.h>

#include <random>

#include "formats/sector_ecc.h"

#include "platform/cdrom/tests/test_images.h"
#include "testsupport/temp_dir.h"

namespace psx::platform::cdrom {
namespace {

using testing::Kind;
using testing::raw_sector;
using testing::slice;
using testsupport::TempDir;

// Reads one sector that is expected to exist. It uses EXPECT because gtest's ASSERT macros need a
// function returning void; after a failed read the test goes on with whatever the buffer holds, so
// the LBA is put in the message.
std::array<std::uint8_t, kRawSector> read(const DiscImage& image, std::uint32_t lba) {
  std::array<std::uint8_t, kRawSector> out{};
  EXPECT_EQ(image.read_raw(lba, out), ReadStatus::ok) << "lba " << lba;
  return out;
}

TEST(CueSheetParse, ReadsTracksIndexesAndGaps) {
  // One sheet gathers what a tolerant parser has to accept: a UTF-8 byte order mark, CRLF line
  // ends, lower-case keywords, a quoted name with a space, and REM, FLAGS and INDEX 02 lines that
  // leave no trace in the values compared below.
  const auto parsed = parse_cue_sheet(
      "\xEF\xBB\xBFREM made by hand\r\n"
      "file \"My Disc.bin\" binary\r\n"
      "  TRACK 01 MODE2/2352\r\n"
      "    FLAGS DCP\r\n"
      "    INDEX 01 00:00:00\r\n"
      "  TRACK 02 AUDIO\r\n"
      "    PREGAP 00:02:00\r\n"
      "    INDEX 00 01:00:00\r\n"
      "    INDEX 01 01:02:10\r\n"
      "    INDEX 02 01:03:00\r\n");
  ASSERT_TRUE(parsed.sheet) << parsed.error;
  ASSERT_EQ(parsed.sheet->files.size(), 1u);
  const CueFile& f = parsed.sheet->files[0];
  EXPECT_EQ(f.name, "My Disc.bin");
  ASSERT_EQ(f.tracks.size(), 2u);
  EXPECT_EQ(f.tracks[0].mode, TrackMode::mode2);
  EXPECT_EQ(f.tracks[1].mode, TrackMode::audio);
  // Times are minutes:seconds:frames with 75 frames a second, so the PREGAP of 00:02:00 is 2 * 75
  // = 150 sectors. INDEX times count from the start of the file, and 01:02:10 gives 62 * 75 + 10 =
  // 4660.
  EXPECT_EQ(f.tracks[1].pregap, 150u);
  EXPECT_EQ(f.tracks[1].index0, 60u * 75);
  EXPECT_EQ(f.tracks[1].index1, 62u * 75 + 10);
}

TEST(CueSheetParse, BrokenSheetsAreErrors) {
  // Pairs a sheet with a fragment of its error; a fragment starting with "line" also pins the
  // reported line, counted from 1. The time cases sit just past the limits: 60 seconds and 75
  // frames are refused, as 59 and 74 are the highest values. Equal INDEX 01 times in two tracks
  // count as overlap, since the first track would then have no sectors.
  const std::pair<const char*, const char*> cases[] = {
      {"", "names no FILE"},
      {"TRACK 01 MODE1/2352\nINDEX 01 00:00:00\n", "line 1: TRACK before any FILE"},
      {"FILE \"a.bin\" BINARY\nTRACK 01 MODE1/2352\n", "has no INDEX 01"},
      {"FILE \"a.bin\" BINARY\n", "has no TRACK"},
      {"FILE \"a.bin BINARY\n", "line 1: unclosed quote"},
      {"FILE \"a.bin\" WAVE\n", "unsupported FILE type"},
      {"FILE \"a.bin\" BINARY\nTRACK 01 CDG\n", "unsupported track mode"},
      {"FILE \"a.bin\" BINARY\nTRACK 100 MODE1/2352\n", "bad track number"},
      {"FILE \"a.bin\" BINARY\nINDEX 01 00:00:00\n", "INDEX outside a TRACK"},
      {"FILE \"a.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:60:00\n", "line 3: bad INDEX"},
      {"FILE \"a.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:75\n", "bad INDEX"},
      {"FILE \"a.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 1:2\n", "bad INDEX"},
      {"FILE \"a.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:05\nINDEX 00 00:00:00\n",
       "INDEX 00 after"},
      {"FILE \"a.bin\" BINARY\nTRACK 02 MODE1/2352\nINDEX 01 00:00:00\nTRACK 01 AUDIO\n", "must increase"},
      {"FILE \"a.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:05\nTRACK 02 AUDIO\nINDEX 01 00:00:05\n",
       "must not overlap"},
      {"FILE \"a.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\nPREGAP\n", "a gap needs a time"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    const auto parsed = parse_cue_sheet(text);
    EXPECT_FALSE(parsed.sheet);
    EXPECT_NE(parsed.error.find(message), std::string::npos) << parsed.error;
  }
  // One byte above the limit is enough to be refused for size.
  EXPECT_NE(parse_cue_sheet(std::string(kMaxCueSheetBytes + 1, ' ')).error.find("too large"),
            std::string::npos);
}

TEST(CueSheetParse, RandomBytesNeverCrash) {
  // The fixed seed makes the 2000 texts the same on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  const std::string words[] = {"FILE ", "TRACK ",      "INDEX ",    "\"x\" ",  "BINARY ",
                               "01 ",   "MODE2/2352 ", "00:00:00 ", "PREGAP ", "\n",
                               "\"",    "99:59:74 ",   "AUDIO "};
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int n = static_cast<int>(rng() % 40);
    for (int i = 0; i < n; ++i) {
      // About a quarter of the pieces are random bytes and the others are real cue words. Random
      // bytes alone would seldom form a keyword, so the parser's deeper states would hardly be
      // reached.
      if (rng() % 4 == 0) {
        text += static_cast<char>(rng() % 256);
      } else {
        text += words[rng() % std::size(words)];
      }
    }
    const auto parsed = parse_cue_sheet(text);
    // Exactly one of the two must be present: a sheet with no error, or an error with no sheet.
    // Both together or neither makes the two sides equal and fails.
    EXPECT_TRUE(parsed.sheet.has_value() != !parsed.error.empty());
  }
}

TEST(CueImage, FilesTracksAndGapsLieOneAfterAnother) {
  TempDir dir;
  // File 1: a Mode 2 track of 4 sectors. File 2: a Mode 1 track stored as 2048-byte
  // sectors after a 2-sector PREGAP, with one sector of INDEX 00 in the file.
  dir.write("one.bin", testing::raw_bin(0, {Kind::form1, Kind::form1, Kind::form2, Kind::form2}));
  dir.write("two.iso", testing::iso_bytes(3));
  const auto opened = open_cue_text(
      "FILE \"one.bin\" BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n"
      "FILE \"two.iso\" BINARY\n TRACK 02 MODE1/2048\n  PREGAP 00:00:02\n  INDEX 00 00:00:00\n"
      "  INDEX 01 00:00:01\n",
      dir.path());
  ASSERT_TRUE(opened.image) << opened.error;
  const DiscImage& image = *opened.image;
  // 4 sectors from one.bin, 2 of PREGAP that no file holds, and 3 from two.iso make 9. On the
  // disc, two.iso therefore begins at LBA 6.
  EXPECT_EQ(image.sector_count(), 4u + 2 + 3);
  ASSERT_EQ(image.tracks().size(), 2u);
  EXPECT_EQ(image.tracks()[0].start, 0u);
  EXPECT_EQ(image.tracks()[0].sector_count, 7u);  // up to track 2, gaps included
  // A track starts at its INDEX 01, here one sector into two.iso: 4 + 2 + 1 = 7. The PREGAP and
  // INDEX 00 sectors before it count towards track 1's length.
  EXPECT_EQ(image.tracks()[1].start, 7u);
  EXPECT_EQ(image.tracks()[1].mode, TrackMode::mode1);

  EXPECT_EQ(read(image, 2), raw_sector(2, Kind::form2));
  // The gap: an empty sector with the address of its LBA.
  const auto gap = read(image, 4);
  // Header addresses are BCD minute, second and frame, and LBA 0 is 00:02:00, so LBA 4 is
  // 00:02:04. The fourth byte is the mode, 1 here, because the gap takes the mode of the track
  // after it.
  EXPECT_EQ(slice(gap, 12, 4), (std::vector<std::uint8_t>{0x00, 0x02, 0x04, 0x01}));
  EXPECT_EQ(slice(gap, 16, 2048), std::vector<std::uint8_t>(2048, 0));
  // Stored 2048-byte sectors come back as whole Mode 1 raw sectors, EDC/ECC included.
  const auto stored = read(image, 7);
  const auto source = raw_sector(1, Kind::mode1);  // the file's second 2048-byte block
  EXPECT_EQ(slice(stored, 0, 12), slice(raw_sector(7, Kind::mode1), 0, 12));
  // The header follows the disc's LBA 7, not the block's position 1 within two.iso.
  EXPECT_EQ(slice(stored, 12, 4), (std::vector<std::uint8_t>{0x00, 0x02, 0x07, 0x01}));
  EXPECT_EQ(slice(stored, 16, 2048), slice(source, 16, 2048));
  // The tail can't be compared with the source sector: Mode 1 EDC and ECC cover the header too,
  // and the source was made for LBA 1. The same 2048 bytes are therefore finished again for LBA 7,
  // and the last 288 bytes, from 2064 to 2351, are compared.
  psx::RawSector pressed;
  std::copy_n(source.begin() + 16, 2048, pressed.bytes.begin() + 16);
  psx::finish_mode1_sector(pressed, 7);
  EXPECT_EQ(slice(stored, 2064, 288), slice(pressed.bytes, 2064, 288));

  std::array<std::uint8_t, kRawSector> out{};
  // Nine sectors mean LBAs 0 to 8, so 9 is the first one refused.
  EXPECT_EQ(image.read_raw(9, out), ReadStatus::out_of_range);
  EXPECT_EQ(image.mode_at(4), TrackMode::mode1);  // the pregap belongs to track 2
  EXPECT_EQ(image.mode_at(3), TrackMode::mode2);
}

TEST(CueImage, Mode2Stored2336GetsSyncAndHeader) {
  TempDir dir;
  const auto raw = testing::raw_bin(0, {Kind::form2, Kind::form1});
  std::vector<std::uint8_t> stored;
  // Leaves out the first 16 bytes of each sector, 12 of sync and 4 of header, and stores the other
  // 2336. The reads below must rebuild those 16 bytes from the LBA and the mode to match whole raw
  // sectors.
  for (std::size_t s = 0; s < 2; ++s) {
    stored.insert(stored.end(), raw.begin() + static_cast<std::ptrdiff_t>(s * 2352 + 16),
                  raw.begin() + static_cast<std::ptrdiff_t>((s + 1) * 2352));
  }
  dir.write("x.bin", stored);
  const auto opened =
      open_cue_text("FILE \"x.bin\" BINARY\nTRACK 01 MODE2/2336\nINDEX 01 00:00:00\n", dir.path());
  ASSERT_TRUE(opened.image) << opened.error;
  EXPECT_EQ(read(*opened.image, 0), raw_sector(0, Kind::form2));
  EXPECT_EQ(read(*opened.image, 1), raw_sector(1, Kind::form1));
}

TEST(CueImage, FileNamesStayInTheSheetsFolder) {
  TempDir dir;
  dir.write("disc/tracks/a.bin", testing::raw_bin(0, {Kind::form1}));
  dir.write("disc/b.bin", testing::raw_bin(0, {Kind::form1}));
  dir.write("outside.bin", testing::raw_bin(0, {Kind::form1}));
  // The sheet's folder lies one level below the temporary one, so outside.bin really exists at the
  // place the "../" names point to. Their refusal thus comes from the path rule and not from an
  // absent file.
  const auto folder = dir / "disc";
  auto sheet = [](const std::string& name) {
    return "FILE \"" + name + "\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n";
  };
  EXPECT_TRUE(open_cue_text(sheet("tracks/a.bin"), folder).image);
  EXPECT_TRUE(open_cue_text(sheet("tracks\\a.bin"), folder).image);
  EXPECT_TRUE(open_cue_text(sheet("B.BIN"), folder).image);             // letter case as Windows wrote it
  EXPECT_TRUE(open_cue_text(sheet("C:\\dumps\\b.bin"), folder).image);  // the one beside the sheet
  const auto up = open_cue_text(sheet("../outside.bin"), folder);
  EXPECT_FALSE(up.image);
  EXPECT_NE(up.error.find("outside"), std::string::npos);
  // Stepping into a subfolder first doesn't help: tracks/../../ still ends one level above the
  // sheet's folder.
  EXPECT_FALSE(open_cue_text(sheet("tracks/../../outside.bin"), folder).image);
  const auto absolute = open_cue_text(sheet((dir / "outside.bin").string()), folder);
  EXPECT_FALSE(absolute.image);  // taken as disc/outside.bin, which does not exist
  EXPECT_NE(absolute.error.find((folder / "outside.bin").string()), std::string::npos) << absolute.error;
}

TEST(CueImage, TruncatedBinsAreErrorsOrShortDiscs) {
  TempDir dir;
  dir.write("short.bin", testing::raw_bin(0, {Kind::form1, Kind::form1, Kind::form1, Kind::form1}));
  // The file has sectors 0 to 3, so a track starting at 00:00:04 would begin exactly at its end
  // and have nothing to read.
  const auto beyond = open_cue_text(
      "FILE \"short.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"
      "TRACK 02 AUDIO\nINDEX 01 00:00:04\n",
      dir.path());
  EXPECT_FALSE(beyond.image);
  EXPECT_NE(beyond.error.find("ends before track 2"), std::string::npos) << beyond.error;
  EXPECT_FALSE(
      open_cue_text("FILE \"short.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"
                    "TRACK 02 MODE2/2352\nINDEX 01 00:00:06\nFILE \"short.bin\" BINARY\nTRACK 03 AUDIO\n"
                    "INDEX 01 00:00:00\n",
                    dir.path())
          .image);
  EXPECT_FALSE(
      open_cue_text("FILE \"missing.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n", dir.path())
          .image);

  // A partial last sector is not part of the disc; a file that shrinks later gives read errors.
  auto bytes = testing::raw_bin(0, {Kind::form1, Kind::form1, Kind::form1});
  // Three sectors less 100 bytes leave 6956 bytes, which hold two whole sectors and a remainder
  // that is dropped.
  bytes.resize(bytes.size() - 100);
  const auto path = dir.write("cut.bin", bytes);
  const auto opened =
      open_cue_text("FILE \"cut.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n", dir.path());
  ASSERT_TRUE(opened.image);
  EXPECT_EQ(opened.image->sector_count(), 2u);
  // Leaves sector 0 whole and 10 bytes of sector 1. The image keeps the count of 2 from when it
  // was opened, so LBA 1 is still in range and the failure shows up as a read error instead of
  // out_of_range.
  std::filesystem::resize_file(path, 2352 + 10);
  std::array<std::uint8_t, kRawSector> out{};
  EXPECT_EQ(opened.image->read_raw(0, out), ReadStatus::ok);
  EXPECT_EQ(opened.image->read_raw(1, out), ReadStatus::read_error);
}

TEST(DiscImageOpen, ChoosesTheFormByNameAndContent) {
  TempDir dir;
  const auto iso = dir.write("game.iso", testing::iso_bytes(20));
  const auto bin = dir.write("game.bin", testing::raw_bin(0, std::vector<Kind>(20, Kind::form2)));
  // 1000 bytes is a multiple of neither 2048 nor 2352, so the size fits no sector layout.
  const auto odd = dir.write("odd.img", std::vector<std::uint8_t>(1000, 1));
  // The upper-case extension checks that the sheet is recognised whatever its letter case.
  const auto cue =
      dir.write_text("game.CUE", "FILE \"game.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n");
  const auto huge_cue = dir.write_text("huge.cue", std::string(kMaxCueSheetBytes + 1, ' '));

  const auto from_iso = open_disc_image(iso);
  ASSERT_TRUE(from_iso.image) << from_iso.error;
  EXPECT_EQ(from_iso.image->sector_count(), 20u);
  EXPECT_EQ(from_iso.image->mode_at(16), TrackMode::mode1);
  EXPECT_EQ(slice(read(*from_iso.image, 16), 16, 2048), slice(raw_sector(16, Kind::mode1), 16, 2048));

  const auto from_bin = open_disc_image(bin);
  ASSERT_TRUE(from_bin.image) << from_bin.error;
  // No sheet gives the mode here; opening the .bin directly has to find it from the sectors
  // themselves.
  EXPECT_EQ(from_bin.image->mode_at(0), TrackMode::mode2);
  EXPECT_EQ(read(*from_bin.image, 5), raw_sector(5, Kind::form2));

  const auto from_cue = open_disc_image(cue);
  ASSERT_TRUE(from_cue.image) << from_cue.error;
  EXPECT_EQ(from_cue.image->sector_count(), 20u);

  EXPECT_FALSE(open_disc_image(odd).image);
  EXPECT_FALSE(open_disc_image(dir / "none.iso").image);
  EXPECT_NE(open_disc_image(huge_cue).error.find("too large"), std::string::npos);
  EXPECT_FALSE(open_disc_image(dir.path()).image);  // a folder
}

}  // namespace
}  // namespace psx::platform::cdrom
