/*
 * Reads files off an emulated CD drive through RawCdFile and compares them with the sectors the
 * disc was made from. SampleDisc authors the disc and knows where each file lies; CdRig holds the
 * drive and the aspi object that RawCdFile sends its commands through. Raw mode 1 reads with READ
 * CD, while mode 0 reads with READ(10) after switching the drive's block size, so raw_mode is set
 * before a file is opened. Later tests damage directories or image files, where a failed open or a
 * short read is the result wanted.
 */
#include <gtest/gtest.h>

#include <functional>

#include "formats/sector_ecc.h"
#include "reelix/engine/raw_cd_file.h"
#include "reelix/engine/raw_cd_listing.h"
#include "reelix/engine/tests/cd_rig.h"
#include "testsupport/movie_sectors.h"
#include "testsupport/temp_dir.h"

namespace psx::reelix {
namespace {

using authoring::DiscImageFormat;
using testing::CdRig;
using Sectors = std::vector<std::vector<std::uint8_t>>;

// As long as a path component may be, so a name that follows it without a separator is still split
// at the right place.
const std::string kLongDir = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";  // exactly 32 characters

// A disc with nested directories, XA and plain files, and one directory with many long names. The
// layout is filled in by plan() at the end of the constructor, so at() depends on every file
// having been added before that.
struct SampleDisc {
  std::vector<RawSector> open_str = testsupport::make_movie_sectors(24, 1);
  std::vector<RawSector> end_str = testsupport::make_movie_sectors(9, 2);
  std::vector<RawSector> rest_str = testsupport::make_movie_sectors(5, 3);
  authoring::DiscImageBuilder builder;
  authoring::DiscLayout layout;

  SampleDisc() {
    builder.add_file("/SYSTEM.CNF", std::vector<std::uint8_t>(300, 'x'));
    builder.add_xa_file("/MOVIE/OPEN.STR", open_str);
    builder.add_xa_file("/MOVIE/DEEP/INNER/END.STR", end_str);
    builder.add_xa_file("/" + kLongDir + "/REST.STR", rest_str);
    // Each name has 33 characters with its ";1", so its directory record takes at least 33 + 33 =
    // 66 bytes. Thirty of them need 1980 or more of a sector's 2048 bytes, which puts the later
    // records near or past the sector's end.
    for (int i = 0; i < 30; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "/FULL/F%026d.DAT", i);
      builder.add_file(name, {static_cast<std::uint8_t>(i)});
    }
    builder.plan(DiscImageFormat::BinCue, layout);
  }
  // Takes the path as the disc spells it: files with ";1", directories without. The path must
  // exist, since the result of find() is dereferenced unchecked.
  const authoring::DiscExtent& at(const std::string& iso_path) const { return *layout.find(iso_path); }
  // A raw sector carries its own disc address, so the sectors made in memory match those read back
  // only after being finished for the place where the file landed.
  std::vector<RawSector> expected(const std::string& iso_path, const std::vector<RawSector>& made) const {
    return testsupport::finished_at(made, at(iso_path).lba);
  }
  Sectors sectors() const { return testing::bin_sectors(builder); }
};

// Reads from the current position, so the file must be freshly opened. Reading one sector per call
// checks that the position moves on by itself.
std::vector<RawSector> read_each(RawCdFile& f) {
  std::vector<RawSector> out(f.size());
  for (auto& s : out) EXPECT_EQ(f.read(s.bytes, 1), 1u);
  return out;
}

bool same(const std::vector<RawSector>& a, const std::vector<RawSector>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].bytes != b[i].bytes) return false;
  return true;
}

class RawCdFileTest : public ::testing::Test {
 protected:
  // Inserts the disc from memory; the tests then choose the raw mode themselves before opening a
  // file.
  void SetUp() override { rig.insert(disc.sectors()); }
  SampleDisc disc;
  CdRig rig;
};

TEST_F(RawCdFileTest, ReadsAnXaFileOfABinCueImageRawAndWholeInBothModes) {
  testsupport::TempDir dir("rawcd-read");
  ASSERT_EQ(disc.builder.write_bin_cue((dir / "game.bin").string(), (dir / "game.cue").string()),
            authoring::DiscBuildError::None);
  // Takes the place of the disc that SetUp() inserted, so the sectors now come from the BIN file.
  ASSERT_EQ(rig.drive->insert_file(dir / "game.cue").error, "");
  for (const std::uint8_t mode : std::initializer_list<std::uint8_t>{1, 0}) {
    rig.aspi.raw_mode = mode;
    RawCdFile f(rig.aspi);
    ASSERT_TRUE(f.open("\\MOVIE\\OPEN.STR")) << "mode " << int{mode};
    EXPECT_EQ(f.size(), 24u);
    EXPECT_EQ(f.first_sector(), disc.at("/MOVIE/OPEN.STR;1").lba);
    const auto want = disc.expected("/MOVIE/OPEN.STR;1", disc.open_str);
    EXPECT_TRUE(same(read_each(f), want)) << "mode " << int{mode};

    // The reads above left the position at the end, 24. Five sectors from 10 must arrive in one
    // call and leave it at 15.
    ASSERT_TRUE(f.seek(10));
    std::vector<std::uint8_t> burst(5 * kRawSectorSize);
    EXPECT_EQ(f.read(burst, 5), 5u);
    EXPECT_EQ(f.position(), 15u);
    for (std::size_t i = 0; i < 5; ++i)
      EXPECT_TRUE(std::equal(want[10 + i].bytes.begin(), want[10 + i].bytes.end(),
                             burst.begin() + i * kRawSectorSize));
    f.close();
  }
}

TEST_F(RawCdFileTest, PathLookups) {
  struct Case {
    std::string path;
    const char* iso_path;  // null: not found
  };
  // The drive letter is ignored, case is folded, both slashes separate, and the leading one may be
  // missing. The last component gets ";1" added, which is why a directory is not found as a file
  // and why a path that already ends in ";1" fails. A doubled separator gives an empty component
  // that matches nothing.
  const std::vector<Case> cases = {
      {"D:\\MOVIE\\OPEN.STR", "/MOVIE/OPEN.STR;1"},
      {"\\movie\\open.str", "/MOVIE/OPEN.STR;1"},
      {"q:/Movie/Open.Str", "/MOVIE/OPEN.STR;1"},
      {"MOVIE\\DEEP\\INNER\\END.STR", "/MOVIE/DEEP/INNER/END.STR;1"},
      {"\\SYSTEM.CNF", "/SYSTEM.CNF;1"},
      // Components are cut after 32 characters; the rest is the next component.
      {"\\ABCDEFGHIJKLMNOPQRSTUVWXYZ012345REST.STR", "/ABCDEFGHIJKLMNOPQRSTUVWXYZ012345/REST.STR;1"},
      {"\\abcdefghijklmnopqrstuvwxyz012345\\rest.str", "/ABCDEFGHIJKLMNOPQRSTUVWXYZ012345/REST.STR;1"},
      {"\\MOVIE\\OPEN.STR;1", nullptr},  // ";1" is added, never expected
      {"\\MOVIE\\OPEN.ST", nullptr},
      {"\\MOVIE", nullptr},
      {"\\NOPE\\OPEN.STR", nullptr},
      {"\\MOVIE\\\\OPEN.STR", nullptr},
      {"", nullptr},
  };
  rig.aspi.raw_mode = 1;
  for (const Case& c : cases) {
    RawCdFile f(rig.aspi);
    EXPECT_EQ(f.open(c.path), c.iso_path != nullptr) << c.path;
    if (c.iso_path) {
      EXPECT_EQ(f.first_sector(), disc.at(c.iso_path).lba) << c.path;
      // Size counts whole 2048-byte units: the 24 sectors of OPEN.STR are recorded as 49152 bytes,
      // and 49152 / 2048 = 24.
      EXPECT_EQ(f.size(), disc.at(c.iso_path).data_length / 2048) << c.path;
    }
  }
}

TEST(RawCdPathComponents, SplitsAsTheWalkLooksUp) {
  using V = std::vector<std::string>;
  EXPECT_EQ(raw_cd_path_components("D:\\MOVIE\\OPEN.STR"), (V{"MOVIE", "OPEN.STR;1"}));
  EXPECT_EQ(raw_cd_path_components("/a/b\\c.x"), (V{"A", "B", "C.X;1"}));
  EXPECT_EQ(raw_cd_path_components("\\\\X"), (V{"", "X;1"})) << "only one leading separator is skipped";
  // Forty characters without a separator become components of 32 and 8, and ";1" goes to the last
  // one alone.
  EXPECT_EQ(raw_cd_path_components(std::string(40, 'z')),
            (V{std::string(32, 'Z'), std::string(8, 'Z') + ";1"}));
  // A separator right after the 32nd character is used up with the component; otherwise an empty
  // one would follow it.
  EXPECT_EQ(raw_cd_path_components(std::string(32, 'k') + "\\F"), (V{std::string(32, 'K'), "F;1"}));
}

// A file that is not open has size 0, and so seek(0) fails as well. The same object can be opened
// again after close(), but not while it is still open.
TEST_F(RawCdFileTest, SeekBoundsAndOpenState) {
  rig.aspi.raw_mode = 1;
  RawCdFile f(rig.aspi);
  std::vector<std::uint8_t> buffer(kRawSectorSize);
  EXPECT_EQ(f.size(), 0u);
  EXPECT_FALSE(f.seek(0));
  EXPECT_EQ(f.read(buffer, 1), 0u);
  ASSERT_TRUE(f.open("\\MOVIE\\OPEN.STR"));
  EXPECT_FALSE(f.open("\\MOVIE\\OPEN.STR")) << "already open";
  // Valid positions are 0 to 23; seeking to the end itself is refused.
  EXPECT_FALSE(f.seek(24));
  EXPECT_TRUE(f.seek(23));
  EXPECT_EQ(f.read(std::span(buffer).first(100), 1), 0u) << "buffer too small";
  f.close();
  EXPECT_EQ(f.size(), 0u);
  EXPECT_TRUE(f.open("\\SYSTEM.CNF"));
  EXPECT_EQ(f.size(), 0u) << "300 bytes are 0 whole 2048-byte units";
}

// In this mode raw_block_size() must send nothing to the drive, since READ CD delivers raw sectors
// without a change of block size.
TEST_F(RawCdFileTest, ReadCdModeSendsOnlyReadCd) {
  rig.aspi.raw_mode = 1;
  {
    // The block ends before the log is examined, so commands sent while the object is destroyed
    // are checked too.
    RawCdFile f(rig.aspi);
    ASSERT_TRUE(f.open("\\MOVIE\\DEEP\\INNER\\END.STR"));
    f.raw_block_size(true);
    std::vector<std::uint8_t> buffer(kRawSectorSize);
    f.read(buffer, 1);
    f.raw_block_size(false);
    f.close();
  }
  for (std::uint8_t op : rig.opcodes()) EXPECT_EQ(op, 0xBE);
}

// Follows the block size through a whole use: open() sets 2352, the calls of raw_block_size()
// switch it to 2048 and back, and close() leaves the drive at 2048 for whoever uses it next. The
// vendor drive needs another density code in its list, 0x81 in place of 0x00.
TEST(RawCdFileModes, Read10ModeSwitchesBlockSizeWithTheDrivesLists) {
  struct Case {
    const char* name;
    platform::cdrom::EmulatedDriveConfig config;
    std::uint8_t density;
  };
  for (const Case& c :
       {Case{"plain", {}, 0x00}, Case{"vendor", platform::cdrom::vendor_drive_config(), 0x81}}) {
    SampleDisc disc;
    CdRig rig(c.config);
    rig.insert(disc.sectors());
    rig.aspi.raw_mode = 0;
    RawCdFile f(rig.aspi);
    ASSERT_TRUE(f.open("\\MOVIE\\OPEN.STR")) << c.name;
    EXPECT_EQ(f.vendor_drive(), c.density == 0x81) << c.name;
    EXPECT_EQ(rig.drive->block_length(), 2352u) << c.name;
    EXPECT_EQ(rig.drive->density(), c.density) << c.name;
    EXPECT_TRUE(same(read_each(f), disc.expected("/MOVIE/OPEN.STR;1", disc.open_str))) << c.name;
    f.raw_block_size(false);
    EXPECT_EQ(rig.drive->block_length(), 2048u) << c.name;
    f.raw_block_size(true);
    f.close();
    EXPECT_EQ(rig.drive->block_length(), 2048u) << c.name;

    const auto log = rig.drive->log();
    // The answer to INQUIRY tells which kind of drive this is, and so which list to send; it has
    // to come before the first MODE SELECT.
    EXPECT_EQ(log.front().cdb.at(0), 0x12) << "INQUIRY first";
    std::vector<std::vector<std::uint8_t>> lists;
    for (const auto& r : log)
      if (r.cdb.at(0) == 0x15) lists.push_back(r.data_out);
    const auto list = [&](bool raw) {
      const ModeSelectList l = block_size_list(raw, c.density == 0x81);
      return std::vector<std::uint8_t>(l.begin(), l.end());
    };
    // One list for each switch, in order: open, raw_block_size(false), raw_block_size(true),
    // close.
    EXPECT_EQ(lists, (std::vector{list(true), list(false), list(true), list(false)})) << c.name;
  }
}

TEST_F(RawCdFileTest, DriveFailuresFailTheOpenOrTheRead) {
  rig.aspi.raw_mode = 0;
  platform::cdrom::Faults f;
  // 0x00 is the density in the list for a plain drive, so the switch to raw blocks is refused and
  // the open fails with it.
  f.refused_densities = {0x00};
  rig.drive->set_faults(f);
  RawCdFile refused(rig.aspi);
  EXPECT_FALSE(refused.open("\\MOVIE\\OPEN.STR")) << "raw block size refused";

  rig.aspi.raw_mode = 1;
  // Cleared before each new fault; otherwise the faults would add up and a failure could come from
  // an earlier one.
  f = {};
  f.hang_opcode = 0xBE;
  rig.drive->set_faults(f);
  RawCdFile hung(rig.aspi);
  EXPECT_FALSE(hung.open("\\MOVIE\\OPEN.STR")) << "never completes";

  f = {};
  // The open still succeeds because it reads directories and not the file. Reading 4 sectors from
  // position 2 covers 2 to 5 and so meets the bad sector 3.
  f.failing_lbas = {disc.at("/MOVIE/OPEN.STR;1").lba + 3};
  rig.drive->set_faults(f);
  RawCdFile bad_sector(rig.aspi);
  ASSERT_TRUE(bad_sector.open("\\MOVIE\\OPEN.STR"));
  ASSERT_TRUE(bad_sector.seek(2));
  std::vector<std::uint8_t> buffer(4 * kRawSectorSize);
  // The sector before the bad one is not reported as a partial success: the whole call gives 0 and
  // the position stays where it was, so the read can be repeated.
  EXPECT_EQ(bad_sector.read(buffer, 4), 0u);
  EXPECT_EQ(bad_sector.position(), 2u);
}

// A directory is listed just before its contents, and the entries of one directory come in name
// order.
TEST_F(RawCdFileTest, ListsTheDiscDepthFirstWithXaFilesMarked) {
  rig.aspi.raw_mode = 1;
  std::vector<RawCdEntry> entries;
  ASSERT_TRUE(list_raw_cd(rig.aspi, entries));
  std::vector<std::string> paths;
  for (const auto& e : entries) paths.push_back(e.path);
  // The disc holds 34 files and 5 directories; the root is not listed.
  ASSERT_EQ(paths.size(), 39u);
  const std::vector<std::string> tail = {
      "/MOVIE",       "/MOVIE/DEEP", "/MOVIE/DEEP/INNER", "/MOVIE/DEEP/INNER/END.STR;1", "/MOVIE/OPEN.STR;1",
      "/SYSTEM.CNF;1"};
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), paths.end() - 6));
  EXPECT_EQ(paths.front(), "/" + kLongDir);
  for (const auto& e : entries) {
    const authoring::DiscExtent& made = disc.at(e.path);
    EXPECT_EQ(e.lba, made.lba) << e.path;
    EXPECT_EQ(e.data_length, made.data_length) << e.path;
    EXPECT_EQ(e.directory, made.directory) << e.path;
    EXPECT_EQ(e.xa, made.xa) << e.path;
  }
  for (std::uint8_t op : rig.opcodes()) EXPECT_EQ(op, 0xBE);
}

// --- hostile images ------------------------------------------------------------------

// Byte offset, in the sector's user data, of the record called `name` in a directory sector.
std::size_t record_offset(const Sectors& s, std::uint32_t lba, const std::string& name) {
  const std::uint8_t* b = s.at(lba).data() + kUserDataOffset;
  // Byte 0 of a record is its length, which leads to the next record, and a zero ends the list.
  // Byte 32 is the length of the name, which starts at byte 33. The search covers one sector, so
  // the record must lie in the directory's first.
  for (std::size_t pos = 0; pos < 2048 && b[pos] != 0; pos += b[pos]) {
    if (std::string(reinterpret_cast<const char*>(b + pos + 33), b[pos + 32]) == name) return pos;
  }
  // Marks the test as failed without stopping it; the 0 returned is the offset of the first
  // record.
  ADD_FAILURE() << "no record " << name;
  return 0;
}

// Overwrites bytes of a sector's user data and then finishes the sector again for its address, so
// that it stays a well-formed raw sector and the open has to fail on the directory contents.
void patch(Sectors& s, std::uint32_t lba, std::size_t offset, const std::vector<std::uint8_t>& bytes) {
  RawSector r;
  std::copy(s[lba].begin(), s[lba].end(), r.bytes.begin());
  std::copy(bytes.begin(), bytes.end(), r.bytes.begin() + kUserDataOffset + offset);
  finish_mode2_sector(r, lba);
  s[lba].assign(r.bytes.begin(), r.bytes.end());
}

// ISO 9660 records store their numbers in both byte orders, little-endian first. The patches
// change that first half and leave the other as it was.
std::vector<std::uint8_t> le32(std::uint32_t v) {
  std::vector<std::uint8_t> b(4);
  write_le32(b.data(), v);
  return b;
}

// Each case damages one field of an otherwise good disc and must fail in both raw modes. The field
// offsets are those of an ISO 9660 directory record: 0 for the record length, 2 for the extent, 10
// for the data length, 32 for the name length and 33 for the name.
TEST(RawCdFileHostile, BrokenDirectoriesFailTheOpen) {
  struct Case {
    const char* name;
    std::string path;
    std::function<void(const SampleDisc&, Sectors&)> damage;
    bool breaks_tree = true;  // a listing of the whole disc fails too
  };
  // Finds a record's offset within its directory's sector; the cases add the offset of the field
  // to it.
  auto rec = [](const SampleDisc& d, const Sectors& s, const std::string& dir, const std::string& name) {
    return record_offset(s, d.at(dir).lba, name);
  };
  const std::vector<Case> cases = {
      {"directory extent past the disc", "\\MOVIE\\OPEN.STR",
       [&](const SampleDisc& d, Sectors& s) {
         // Little-endian 0x7FFFFFF0, far beyond the last sector.
         patch(s, d.at("/").lba, rec(d, s, "/", "MOVIE") + 2, {0xF0, 0xFF, 0xFF, 0x7F});
       }},
      {"file extent past the disc", "\\MOVIE\\OPEN.STR",
       [&](const SampleDisc& d, Sectors& s) {
         // The file starts 2 sectors before the end of the disc but is 24 long, so 22 of its
         // sectors would lie outside. The directories stay correct.
         patch(s, d.at("/MOVIE").lba, rec(d, s, "/MOVIE", "OPEN.STR;1") + 2,
               le32(d.layout.total_sectors - 2));
       },
       false},
      {"huge directory length", "\\MOVIE\\OPEN.STR",
       [&](const SampleDisc& d, Sectors& s) {
         // A length of 0xFFFFF800 bytes is a whole number of sectors, 2097151, so its size is what
         // must be refused and not an odd remainder.
         patch(s, d.at("/").lba, rec(d, s, "/", "MOVIE") + 10, {0x00, 0xF8, 0xFF, 0xFF});
       }},
      {"root past the disc", "\\SYSTEM.CNF",
       [&](const SampleDisc&, Sectors& s) {
         // Sector 16 holds the primary volume descriptor. The root's record starts at byte 156
         // there, which puts its extent at 158.
         patch(s, 16, 158, {0, 0, 0, 0x10});
       }},
      {"record shorter than its fixed part", "\\SYSTEM.CNF",
       [&](const SampleDisc& d, Sectors& s) { patch(s, d.at("/").lba, rec(d, s, "/", "MOVIE"), {10}); }},
      {"name longer than its record", "\\SYSTEM.CNF",
       [&](const SampleDisc& d, Sectors& s) {
         patch(s, d.at("/").lba, rec(d, s, "/", "MOVIE") + 32, {200});
       }},
      {"record runs past the sector", "\\FULL\\F00000000000000000000000029.DAT",
       [&](const SampleDisc& d, Sectors& s) {
         // The file looked up, F...29, comes after the changed record, so the walk cannot stop
         // before reaching it.
         patch(s, d.at("/FULL").lba, rec(d, s, "/FULL", "F00000000000000000000000023.DAT;1"), {255});
       }},
      {"loop back to the root", "\\MOVIE\\DEEP\\MOVIE\\OPEN.STR",
       [&](const SampleDisc& d, Sectors& s) {
         // DEEP now leads to the root, where MOVIE and OPEN.STR do exist. Following the records
         // blindly would find the file, so the open fails only if the return to an earlier
         // directory is noticed.
         patch(s, d.at("/MOVIE").lba, rec(d, s, "/MOVIE", "DEEP") + 2, le32(d.at("/").lba));
       }},
      {"directory that contains itself", "\\MOVIE\\DEEP\\D\\D\\INNER\\END.STR",
       [&](const SampleDisc& d, Sectors& s) {
         // The first record of a directory stands for the directory itself and has a one-byte
         // name. Named D, it makes DEEP\D\D lead back to DEEP, and INNER\END.STR would then be
         // found.
         patch(s, d.at("/MOVIE/DEEP").lba, 33, {'D'});
       }},  // "." named D
  };
  for (const Case& c : cases) {
    // Made anew for each case, so that no damage carries over to the next.
    SampleDisc disc;
    Sectors sectors = disc.sectors();
    c.damage(disc, sectors);
    CdRig rig;
    rig.insert(std::move(sectors));
    for (const std::uint8_t mode : std::initializer_list<std::uint8_t>{1, 0}) {
      rig.aspi.raw_mode = mode;
      RawCdFile f(rig.aspi);
      EXPECT_FALSE(f.open(c.path)) << c.name << ", mode " << int{mode};
    }
  }
}

// Shows that the failures above come from the damage: these paths open when the disc is intact.
TEST(RawCdFileHostile, SampleDiscPathsOfTheHostileCasesOpenWhenIntact) {
  SampleDisc disc;
  CdRig rig;
  rig.insert(disc.sectors());
  rig.aspi.raw_mode = 1;
  for (const char* path : {"\\MOVIE\\OPEN.STR", "\\SYSTEM.CNF", "\\FULL\\F00000000000000000000000029.DAT",
                           "\\MOVIE\\DEEP\\INNER\\END.STR"}) {
    RawCdFile f(rig.aspi);
    EXPECT_TRUE(f.open(path)) << path;
  }
}

TEST(RawCdFileHostile, BadImageFilesGiveErrors) {
  testsupport::TempDir dir("rawcd-bad-images");
  SampleDisc disc;
  const auto bin = dir / "game.bin";
  const auto cue = dir / "game.cue";
  ASSERT_EQ(disc.builder.write_bin_cue(bin.string(), cue.string()), authoring::DiscBuildError::None);
  // Kept in memory because every case below writes over the BIN file, and each cut has to start
  // from the full contents.
  const auto whole = testsupport::read_bytes(bin);

  struct Case {
    const char* name;
    std::size_t bin_bytes;  // the BIN cut to this size
    std::string cue_text;
    // Tells apart a cut that hits the directories, where the open must fail, from one that falls
    // inside the file. There the directories are readable, and the missing sectors show up when
    // the file is read.
    bool directories_intact;  // the open may succeed; reading the whole file must not
  };
  const std::string good_cue = authoring::cue_sheet_text("game.bin");
  const std::string bad_mode = "FILE \"game.bin\" BINARY\n  TRACK 01 MODE9/2352\n    INDEX 01 00:00:00\n";
  const std::string missing = "FILE \"nope.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
  const std::vector<Case> cases = {
      {"BIN cut after the descriptors", 20 * kRawSectorSize, good_cue, false},
      {"BIN cut inside a directory", disc.at("/MOVIE").lba * kRawSectorSize + 1000, good_cue, false},
      {"BIN cut inside the file", (disc.at("/MOVIE/OPEN.STR;1").lba + 3) * kRawSectorSize + 7, good_cue,
       true},
      {"empty BIN", 0, good_cue, false},
      {"CUE with an unknown mode", whole.size(), bad_mode, false},
      {"CUE without a track", whole.size(), "FILE \"game.bin\" BINARY\n", false},
      {"CUE naming a missing file", whole.size(), missing, false},
      {"CUE of garbage", whole.size(), std::string("\x01\x02 TRACK \"\n\n", 12), false},
  };
  for (const Case& c : cases) {
    testsupport::write_bytes(bin, std::vector<std::uint8_t>(whole.begin(),
                                                            whole.begin() +
                                                                static_cast<std::ptrdiff_t>(c.bin_bytes)));
    testsupport::write_bytes(cue, std::vector<std::uint8_t>(c.cue_text.begin(), c.cue_text.end()));
    CdRig rig;
    rig.aspi.raw_mode = 1;
    const auto inserted = rig.drive->insert_file(cue);
    // An error is demanded just for a bad CUE. For a shortened BIN the insert may pass, and the
    // open or the reads must then reveal the damage.
    if (c.cue_text != good_cue) {
      EXPECT_FALSE(inserted.error.empty()) << c.name;
    }
    RawCdFile f(rig.aspi);
    const bool opened = f.open("\\MOVIE\\OPEN.STR");
    if (!c.directories_intact) {
      EXPECT_FALSE(opened) << c.name;
      continue;
    }
    std::uint32_t read_whole = 0;
    RawSector s;
    // A failed read adds 0 and the loop goes on, bounded by the size of the file. If the open
    // failed nothing is read, and 0 also meets the check below.
    for (std::uint32_t i = 0; opened && i < f.size(); ++i) read_whole += f.read(s.bytes, 1);
    // The file was made with 24 sectors, and the cut leaves 3 whole ones, so a total of 24 would
    // mean that missing data had been reported as read.
    EXPECT_LT(read_whole, 24u) << c.name;
  }
}

}  // namespace
}  // namespace psx::reelix
