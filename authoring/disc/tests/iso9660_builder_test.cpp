/*
 * Adds files to DiscImageBuilder, builds images from them and reads the bytes back with a small
 * ISO 9660 reader of its own. build() collects the emitted sectors in an Image, read_directory()
 * decodes one directory extent, and lookup() walks from the root record in the volume descriptor
 * down to a path. The tests then compare what a reader would find with what was added, for raw and
 * plain sectors, bad paths, large directories, files on disk and XA data read from a source.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "authoring/disc/iso9660_builder.h"
#include "formats/byte_order.h"
#include "formats/sector_ecc.h"
#include "testsupport/temp_dir.h"

namespace psx::authoring {
namespace {

// Sectors are kept in the order they were emitted, so the index of a sector is its LBA.
struct Image {
  std::vector<std::vector<std::uint8_t>> sectors;

  // The 2048 bytes of user data of a block, whatever the sector size.
  const std::uint8_t* block(std::uint32_t lba) const {
    // at() throws on an address past the image, so a wrong extent fails the test instead of
    // reading stray memory.
    const auto& s = sectors.at(lba);
    // A raw sector has sync, header and both subheader copies before its user data; a 2048-byte
    // ISO sector is user data from its first byte.
    return s.size() == kRawSectorSize ? s.data() + kUserDataOffset : s.data();
  }
};

Image build(const DiscImageBuilder& b, DiscImageFormat format) {
  Image img;
  // EXPECT and not ASSERT, because ASSERT can only return from a void function. After a failed
  // build the caller gets the sectors emitted so far.
  EXPECT_EQ(b.build(format,
                    [&](std::span<const std::uint8_t> s) {
                      // The bytes are copied, so the Image does not depend on how long the
                      // builder's span lives.
                      img.sectors.emplace_back(s.begin(), s.end());
                      return true;
                    }),
            DiscBuildError::None);
  return img;
}

// One decoded directory record. The name holds the identifier as stored: a single 0 byte for the
// directory itself, a single 1 byte for its parent, and a ";1" version on files.
struct Record {
  std::uint32_t lba = 0;
  std::uint32_t length = 0;
  bool directory = false;
  std::string name;
  std::vector<std::uint8_t> system_use;
};

// Reads a directory extent, checking that both-endian fields agree and that no record
// crosses a sector boundary.
std::vector<Record> read_directory(const Image& img, std::uint32_t lba, std::uint32_t length) {
  std::vector<Record> out;
  for (std::uint32_t k = 0; k < length / 2048; ++k) {
    const std::uint8_t* b = img.block(lba + k);
    // A zero length byte means the rest of this sector is padding. Reading goes on with the next
    // sector, since a record that does not fit is moved there whole.
    for (std::size_t pos = 0; pos < 2048 && b[pos] != 0;) {
      const std::uint8_t* r = b + pos;
      const std::size_t len = r[0];
      EXPECT_LE(pos + len, 2048u) << "record crosses a sector";
      EXPECT_EQ(read_le32(r + 2), read_be32(r + 6));
      EXPECT_EQ(read_le32(r + 10), read_be32(r + 14));
      // Bit 1 of the flags at byte 25 marks a directory. The name is built with an explicit length
      // because the directory's own entry is named by a 0 byte, which would end a C string.
      Record rec{read_le32(r + 2),
                 read_le32(r + 10),
                 (r[25] & 2) != 0,
                 std::string(reinterpret_cast<const char*>(r + 33), r[32]),
                 {}};
      // A pad byte follows a name of even length so that the next field starts at an even offset:
      // "MOVIE" gives 33 + 5 = 38, and the 12 characters of "SYSTEM.CNF;1" give 33 + 12 + 1 = 46.
      const std::size_t su = 33 + r[32] + (r[32] % 2 == 0 ? 1 : 0);
      rec.system_use.assign(r + su, r + len);
      out.push_back(rec);
      pos += len;
    }
  }
  return out;
}

// Matches names exactly as stored, so callers pass upper case and the version suffix. An empty
// path gives the root; a part that is not found gives nullopt.
std::optional<Record> lookup(const Image& img, const std::string& path) {
  const std::uint8_t* pvd = img.block(16);
  // The root's directory record is embedded at byte 156 of the volume descriptor, which puts its
  // little-endian extent address at 158 and its length at 166.
  Record cur{read_le32(pvd + 158), read_le32(pvd + 166), true, "", {}};
  std::size_t start = 1;
  while (start <= path.size()) {
    // Without a further slash find() returns npos, which min() turns into the path's size. For
    // "/MOVIE/SUB" the parts end at 6 and 10, and start then becomes 11, past the size, so the
    // loop stops.
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string part = path.substr(start, end - start);
    bool found = false;
    for (const Record& r : read_directory(img, cur.lba, cur.length)) {
      if (r.name == part) {
        cur = r;
        found = true;
        break;
      }
    }
    if (!found) return std::nullopt;
    start = end + 1;
  }
  return cur;
}

// Sets only the first subheader copy and the data. Sync, address, second copy and error codes are
// left for the builder to supply.
RawSector xa_sector(bool form2, std::uint8_t channel, std::uint8_t fill) {
  RawSector s;
  const std::uint8_t sm = form2 ? (submode::kRealTime | submode::kForm2 | submode::kAudio)
                                : (submode::kRealTime | submode::kVideo | submode::kData);
  XaSubheader{1, channel, sm, static_cast<std::uint8_t>(form2 ? 0x01 : 0)}.store(s.bytes.data() + 16);
  // The data runs up to the EDC field: 2324 bytes from offset 24 in Form 2, 2048 in Form 1. The
  // pattern starts from `fill`, so sectors with different fills can be told apart.
  for (std::size_t i = 24; i < (form2 ? 2348u : 2072u); ++i) s.bytes[i] = static_cast<std::uint8_t>(fill + i);
  return s;
}

// A disc with an ordinary file, an XA file two directories deep and an empty directory. The
// ASSERTs in SetUp keep a test body from running on a disc that is only partly set up.
class DiscImageBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One Form 2 sector among Form 1 sectors, so a single file has to go through both layouts.
    movie = {xa_sector(false, 0, 1), xa_sector(false, 0, 2), xa_sector(true, 1, 3), xa_sector(false, 0, 4)};
    // 5000 bytes take three sectors (2048 + 2048 + 904), which gives a first, a middle and a
    // partly filled last one.
    text.resize(5000);
    // 251 does not divide 2048, so the sectors start at different points of the pattern (0, 40 and
    // 80) and a swapped or repeated sector would show.
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<std::uint8_t>(i % 251);
    // Added in lower case and looked up later as "/SYSTEM.CNF;1". The paths below also rely on
    // parents being made on demand and on a backslash working as a separator.
    ASSERT_EQ(b.add_file("/system.cnf", text), DiscBuildError::None);
    ASSERT_EQ(b.add_xa_file("/MOVIE/SUB/OPEN.STR", movie), DiscBuildError::None);
    ASSERT_EQ(b.add_directory("\\EMPTY"), DiscBuildError::None);
  }
  DiscImageBuilder b;
  std::vector<RawSector> movie;
  std::vector<std::uint8_t> text;
};

TEST_F(DiscImageBuilderTest, BinImageIsAValidMode2DiscWithXaFiles) {
  const Image img = build(b, DiscImageFormat::BinCue);
  DiscLayout layout;
  // plan() has to announce the same number of sectors that build() emits; the volume size in the
  // descriptor is held to that number too.
  ASSERT_EQ(b.plan(DiscImageFormat::BinCue, layout), DiscBuildError::None);
  ASSERT_EQ(img.sectors.size(), layout.total_sectors);

  for (std::uint32_t lba = 0; lba < img.sectors.size(); ++lba) {
    const auto& s = img.sectors[lba];
    ASSERT_EQ(s.size(), kRawSectorSize);
    // The header address is in BCD and counts the two-second lead, so LBA 0 is 00:02:00 and LBA 16
    // is 00:02:16.
    const Msf msf = lba_to_msf(lba);
    ASSERT_TRUE(std::equal(kSyncPattern.begin(), kSyncPattern.end(), s.begin()));
    ASSERT_EQ(s[12], to_bcd(msf.minute));
    ASSERT_EQ(s[13], to_bcd(msf.second));
    ASSERT_EQ(s[14], to_bcd(msf.frame));
    ASSERT_EQ(s[15], 2);
    ASSERT_TRUE(std::equal(s.begin() + 16, s.begin() + 20, s.begin() + 20)) << "subheader copy";
    const bool form2 = (s[18] & submode::kForm2) != 0;
    // The EDC covers everything from the subheader up to its own field: 2056 bytes in Form 1, 2332
    // in Form 2. Sync and header are not part of it.
    const std::size_t edc_at = form2 ? 2348 : 2072;
    ASSERT_EQ(read_le32(s.data() + edc_at), cd_edc({s.data() + 16, edc_at - 16})) << lba;
  }

  // Block 16 is the first volume descriptor: type 1 is the primary one, and type 255 in block 17
  // ends the set.
  const std::uint8_t* pvd = img.block(16);
  EXPECT_EQ(pvd[0], 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pvd + 1), 5), "CD001");
  EXPECT_EQ(read_le32(pvd + 80), layout.total_sectors);
  EXPECT_EQ(read_be32(pvd + 84), layout.total_sectors);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pvd + 1024), 8), "CD-XA001");
  EXPECT_EQ(img.block(17)[0], 255);

  const auto file = lookup(img, "/MOVIE/SUB/OPEN.STR;1");
  ASSERT_TRUE(file);
  // The directory counts 2048 bytes for each sector even when it is Form 2, so four sectors give
  // 8192.
  EXPECT_EQ(file->length, movie.size() * 2048);
  ASSERT_EQ(file->system_use.size(), 14u);
  EXPECT_EQ(file->system_use[6], 'X');
  EXPECT_EQ(file->system_use[7], 'A');
  // The attributes are a big-endian word at offset 4, so its Form 2 bit 0x1000 shows up as 0x10 in
  // the first byte.
  EXPECT_TRUE(file->system_use[4] & 0x10) << "Form 2 attribute";
  for (std::size_t i = 0; i < movie.size(); ++i) {
    // Raw sectors are compared instead of block(), because the subheader lies before the user data
    // and Form 2 data runs past 2048 bytes.
    const auto& s = img.sectors[file->lba + i];
    // Subheader and user data as given; the second subheader copy follows the first.
    EXPECT_TRUE(std::equal(movie[i].bytes.begin() + 16, movie[i].bytes.begin() + 20, s.begin() + 16));
    const std::size_t data_end = (movie[i].bytes[18] & submode::kForm2) ? 2348 : 2072;
    EXPECT_TRUE(std::equal(movie[i].bytes.begin() + 24, movie[i].bytes.begin() + data_end, s.begin() + 24));
  }

  const auto cnf = lookup(img, "/SYSTEM.CNF;1");
  ASSERT_TRUE(cnf);
  EXPECT_EQ(cnf->length, text.size());
  std::vector<std::uint8_t> back;
  for (std::uint32_t k = 0; k < 3; ++k)
    back.insert(back.end(), img.block(cnf->lba + k), img.block(cnf->lba + k) + 2048);
  // Three blocks give 6144 bytes; the 1144 bytes of padding are cut off before the comparison.
  back.resize(text.size());
  EXPECT_EQ(back, text);
  // 0x89 is end-of-file 0x80, data 0x08 and end-of-record 0x01; the file's first sector carries
  // the data bit alone.
  EXPECT_EQ(img.sectors[cnf->lba + 2][18], 0x89) << "last sector ends record and file";
  EXPECT_EQ(img.sectors[cnf->lba][18], 0x08);
}

TEST_F(DiscImageBuilderTest, DirectoriesLinkBothWaysAndPathTablesAgree) {
  const Image img = build(b, DiscImageFormat::BinCue);
  const auto movie_dir = lookup(img, "/MOVIE");
  const auto sub_dir = lookup(img, "/MOVIE/SUB");
  ASSERT_TRUE(movie_dir && sub_dir);
  EXPECT_TRUE(sub_dir->directory);
  const auto sub = read_directory(img, sub_dir->lba, sub_dir->length);
  // The directory itself, its parent and OPEN.STR. The ASSERT guards the indexing below.
  ASSERT_GE(sub.size(), 3u);
  EXPECT_EQ(sub[0].name, std::string(1, '\0'));
  EXPECT_EQ(sub[0].lba, sub_dir->lba);
  EXPECT_EQ(sub[1].name, std::string(1, '\1'));
  EXPECT_EQ(sub[1].lba, movie_dir->lba);
  const auto root = lookup(img, "");
  const auto root_entries = read_directory(img, root->lba, root->length);
  EXPECT_EQ(root_entries[1].lba, root->lba) << "root's parent is itself";
  // Sorted: EMPTY, MOVIE, SYSTEM.CNF;1.
  ASSERT_EQ(root_entries.size(), 5u);
  // Indexes 0 and 1 are the root and its parent entry, so the sorted names start at 2.
  EXPECT_EQ(root_entries[2].name, "EMPTY");
  EXPECT_EQ(root_entries[3].name, "MOVIE");
  EXPECT_EQ(root_entries[4].name, "SYSTEM.CNF;1");

  // L and M path tables: root, EMPTY, MOVIE (parent 1), SUB (parent 3).
  const std::uint8_t* pvd = img.block(16);
  // The descriptor gives the L table's block in little-endian at 140 and the M table's in
  // big-endian at 148.
  const std::uint8_t* l = img.block(read_le32(pvd + 140));
  const std::uint8_t* m = img.block(read_be32(pvd + 148));
  struct Entry {
    std::string name;
    std::uint32_t lba;
    std::uint16_t parent;
  };
  // Parents are named by their position in the table, counted from 1. MOVIE is the third entry,
  // hence SUB's parent 3, and the root names itself.
  const std::vector<Entry> want = {{std::string(1, '\0'), root->lba, 1},
                                   {"EMPTY", lookup(img, "/EMPTY")->lba, 1},
                                   {"MOVIE", movie_dir->lba, 1},
                                   {"SUB", sub_dir->lba, 3}};
  std::size_t pos = 0;
  // One offset walks both tables, since their entries have the same sizes and differ only in byte
  // order.
  for (const Entry& e : want) {
    ASSERT_EQ(l[pos], e.name.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(l + pos + 8), l[pos]), e.name);
    EXPECT_EQ(read_le32(l + pos + 2), e.lba);
    EXPECT_EQ(read_be32(m + pos + 2), e.lba);
    EXPECT_EQ(read_le16(l + pos + 6), e.parent);
    EXPECT_EQ(read_be16(&m[pos + 6]), e.parent);
    // Eight fixed bytes, the name, and a pad byte when its length is odd: 10 + 14 + 14 + 12 = 50
    // bytes here, which the descriptor must state as the table size.
    pos += 8 + l[pos] + (l[pos] % 2);
  }
  EXPECT_EQ(read_le32(pvd + 132), pos);
}

TEST_F(DiscImageBuilderTest, IsoImageHoldsOrdinaryFilesOnly) {
  // The fixture's XA file needs subheaders and Form 2 sectors, which 2048-byte sectors cannot
  // hold, so the whole build is refused.
  EXPECT_EQ(b.build(DiscImageFormat::Iso, [](auto) { return true; }), DiscBuildError::XaFileInIso);

  DiscImageBuilder plain;
  ASSERT_EQ(plain.add_file("/DATA/README.TXT", text), DiscBuildError::None);
  ASSERT_EQ(plain.add_file("/DATA/NOEXT", {1, 2, 3}), DiscBuildError::None);
  const Image img = build(plain, DiscImageFormat::Iso);
  for (const auto& s : img.sectors) ASSERT_EQ(s.size(), 2048u);
  // Without XA files the descriptor carries no XA signature, and the records have no system use
  // bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(img.block(16) + 1024), 8), std::string(8, '\0'));
  const auto f = lookup(img, "/DATA/README.TXT;1");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->length, text.size());
  EXPECT_TRUE(f->system_use.empty());
  EXPECT_TRUE(std::equal(text.begin(), text.begin() + 2048, img.block(f->lba)));
  EXPECT_TRUE(lookup(img, "/DATA/NOEXT.;1")) << "the separator dot is always there";
}

TEST(DiscImageBuilderPaths, BadPathsAreRefused) {
  struct Case {
    const char* path;
    bool directory;
    DiscBuildError want;
  };
  // One character over the limit. The table keeps its c_str(), so the string has to live as long
  // as the cases.
  const std::string long_name(DiscImageBuilder::kMaxNameLength + 1, 'A');
  const Case cases[] = {
      {"", false, DiscBuildError::BadPath},
      {"/", false, DiscBuildError::BadPath},
      {"/A//B.TXT", false, DiscBuildError::BadPath},
      {"/A/../B.TXT", false, DiscBuildError::BadPath},
      {"/A/", true, DiscBuildError::BadPath},
      {"/MY FILE.TXT", false, DiscBuildError::BadName},
      {"/D.IR/B.TXT", false, DiscBuildError::BadName},
      {"/DIR.X", true, DiscBuildError::BadName},
      {long_name.c_str(), false, DiscBuildError::NameTooLong},
      {"/taken.txt", false, DiscBuildError::DuplicateName},
      {"/TAKEN.TXT;1", false, DiscBuildError::DuplicateName},
      {"/PLAIN/X.TXT", false, DiscBuildError::NotADirectory},
      {"/PLAIN", true, DiscBuildError::DuplicateName},
  };
  DiscImageBuilder b;
  // These two names set up the collisions: case and the version suffix do not make a name
  // distinct, and a file can be neither a parent nor replaced by a directory.
  ASSERT_EQ(b.add_file("/TAKEN.TXT", {1}), DiscBuildError::None);
  ASSERT_EQ(b.add_file("/PLAIN", {1}), DiscBuildError::None);
  for (const Case& c : cases) {
    const auto got = c.directory ? b.add_directory(c.path) : b.add_file(c.path, {1});
    EXPECT_EQ(got, c.want) << c.path;
  }
  // The vector type is spelled out because add_xa_file() also takes a source pointer, which bare
  // braces could mean as well.
  EXPECT_EQ(b.add_xa_file("/EMPTY.STR", std::vector<RawSector>{}), DiscBuildError::EmptyXaFile);
  EXPECT_EQ(b.add_directory("/NEW/DEEP"), DiscBuildError::None);
  EXPECT_EQ(b.add_directory("/new/deep"), DiscBuildError::None) << "an existing directory is fine";
}

TEST(DiscImageBuilderLarge, DirectoriesAndPathTablesSpanSectors) {
  DiscImageBuilder b;
  // 120 files of 40-character names fill more than one directory sector; 400 directories of
  // 8 characters make a path table of 6400 bytes (4 sectors).
  for (int i = 0; i < 120; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "/BIG/%036d.DAT", i);
    // The single byte is the file's number, so a lookup that lands on the wrong extent is noticed.
    ASSERT_EQ(b.add_file(name, {static_cast<std::uint8_t>(i)}), DiscBuildError::None);
  }
  for (int i = 0; i < 400; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/TREE/D%07d", i);
    ASSERT_EQ(b.add_directory(name), DiscBuildError::None);
  }
  const Image img = build(b, DiscImageFormat::Iso);
  const auto big = lookup(img, "/BIG");
  ASSERT_TRUE(big);
  // With ";1" a name has 42 characters and its record 33 + 42 + 1 = 76 bytes. 26 of them fit in a
  // sector, so 120 files need five.
  EXPECT_GT(big->length, 2048u);
  // The first, a middle and the last file, whose records lie in different sectors of the
  // directory.
  for (int i : {0, 57, 119}) {
    char name[64];
    std::snprintf(name, sizeof name, "/BIG/%036d.DAT;1", i);
    const auto f = lookup(img, name);
    ASSERT_TRUE(f) << name;
    EXPECT_EQ(img.block(f->lba)[0], i);
  }
  EXPECT_TRUE(lookup(img, "/TREE/D0000399"));
  const std::uint8_t* pvd = img.block(16);
  EXPECT_EQ(read_le32(pvd + 132), 6400u + 10u + 12u + 12u);  // + root, BIG, TREE
  // The L table starts at block 18, right after the two descriptors. Its 6434 bytes take four
  // sectors, so the M table follows at 22.
  EXPECT_EQ(read_be32(pvd + 148), 18u + 4u);
}

TEST(DiscImageBuilderFiles, WritesBinAndCueAndReportsWriteFailures) {
  const testsupport::TempDir dir("rawcd_builder_test");
  DiscImageBuilder b;
  ASSERT_EQ(b.add_file("/A.TXT", {1, 2, 3}), DiscBuildError::None);
  const std::string bin = (dir / "game.bin").string();
  ASSERT_EQ(b.write_bin_cue(bin, (dir / "game.cue").string()), DiscBuildError::None);
  DiscLayout layout;
  ASSERT_EQ(b.plan(DiscImageFormat::BinCue, layout), DiscBuildError::None);
  // Widened before multiplying, so the product is not computed in 32 bits.
  EXPECT_EQ(std::filesystem::file_size(bin), std::uintmax_t{layout.total_sectors} * kRawSectorSize);
  std::ifstream cue(dir / "game.cue");
  const std::string text((std::istreambuf_iterator<char>(cue)), {});
  // The cue sheet names the image without its directory, so the pair can be moved together.
  EXPECT_EQ(text, "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");

  // The parent directory does not exist and is not created. A sink that returns false is reported
  // with the same error.
  EXPECT_EQ(b.write_iso((dir / "missing" / "x.iso").string()), DiscBuildError::WriteFailed);
  EXPECT_EQ(b.build(DiscImageFormat::Iso, [](auto) { return false; }), DiscBuildError::WriteFailed);
}

// A source read when the file is added and again for each image; `readable` passes of it.
class CountedSource final : public XaSectorSource {
 public:
  CountedSource(std::vector<RawSector> sectors, int readable)
      : sectors_(std::move(sectors)), passes_(readable) {}
  std::uint64_t count() const override { return sectors_.size(); }
  // The decrement follows the test, so a source with 2 passes answers true, true, then false, and
  // one with 0 fails at once.
  bool rewind() override {
    next_ = 0;
    return passes_-- > 0;
  }
  bool next(RawSector& out) override {
    if (next_ >= sectors_.size()) return false;
    out = sectors_[next_++];
    return true;
  }

 private:
  std::vector<RawSector> sectors_;
  int passes_;
  std::size_t next_ = 0;
};

TEST(DiscImageBuilderFiles, XaFilesFromASourceAreReadAsTheImageIsMade) {
  const std::vector<RawSector> movie = {xa_sector(false, 0, 1), xa_sector(true, 1, 3),
                                        xa_sector(false, 0, 4)};
  const auto image = [](DiscImageBuilder& b) {
    std::vector<std::uint8_t> bytes;
    const DiscBuildError e = b.build(DiscImageFormat::BinCue, [&](std::span<const std::uint8_t> s) {
      bytes.insert(bytes.end(), s.begin(), s.end());
      return true;
    });
    return std::pair{e, bytes};
  };
  DiscImageBuilder held, sourced;
  ASSERT_EQ(held.add_xa_file("/M.STR", movie), DiscBuildError::None);
  // Two passes are just enough: adding the file takes one and the first image the other.
  ASSERT_EQ(sourced.add_xa_file("/M.STR", std::make_unique<CountedSource>(movie, 2)), DiscBuildError::None);
  const auto [held_error, held_bytes] = image(held);
  ASSERT_EQ(held_error, DiscBuildError::None);
  // A file read from a source has to give the same image, byte for byte, as one held in memory.
  EXPECT_EQ(image(sourced), std::pair(DiscBuildError::None, held_bytes));
  // The third pass cannot read: the image fails, and so does a source unreadable at once.
  EXPECT_EQ(image(sourced).first, DiscBuildError::ReadFailed);
  EXPECT_EQ(sourced.add_xa_file("/N.STR", std::make_unique<CountedSource>(movie, 0)),
            DiscBuildError::ReadFailed);
}

}  // namespace
}  // namespace psx::authoring
