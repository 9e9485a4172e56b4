/*
 * Tests the bridge library from outside, through the exports bound at run time, against disc
 * images built for the run. The suite set-up writes a BIN/CUE image with a movie and an ISO image
 * with a text file, names them as drives D and F in the environment, and only then loads the
 * library. The tests find files by walking the ISO 9660 directories through CDRead and compare the
 * sectors read with the source data.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "authoring/disc/iso9660_builder.h"
#include "formats/byte_order.h"
#include "quorra/tests/quorra_binding.h"
#include "testsupport/movie_sectors.h"
#include "testsupport/temp_dir.h"

namespace {

using psx::RawSector;
namespace disc = psx::authoring;

// Indexes count from A = 0, so D is 3 and F is 5.
constexpr std::int32_t kDriveD = 3;
constexpr std::int32_t kDriveF = 5;

// The images and the loaded library are static and shared by the suite, because the library takes
// its drive table from the environment once. A test cannot change the drives for itself.
class QuorraTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch = std::make_unique<psx::testsupport::TempDir>("quorra-dlopen");
    movie = psx::testsupport::make_movie_sectors(40, 9);
    disc::DiscImageBuilder bin;
    ASSERT_EQ(bin.add_file("/SYSTEM.CNF", std::vector<std::uint8_t>(100, 'c')), disc::DiscBuildError::None);
    ASSERT_EQ(bin.add_xa_file("/MOVIE/SUB/OPEN.STR", movie), disc::DiscBuildError::None);
    disc::DiscLayout layout;
    ASSERT_EQ(bin.plan(disc::DiscImageFormat::BinCue, layout), disc::DiscBuildError::None);
    // Planning gives the file's position before anything is written. On the disc the name carries
    // the version suffix ";1".
    movie_lba = layout.find("/MOVIE/SUB/OPEN.STR;1")->lba;
    const auto cue = *scratch / "game.cue";
    ASSERT_EQ(bin.write_bin_cue((*scratch / "game.bin").string(), cue.string()), disc::DiscBuildError::None);

    disc::DiscImageBuilder iso;
    // More than one 2048-byte sector, so the first sector read back holds file data only.
    readme.assign(3000, 'r');
    ASSERT_EQ(iso.add_file("/DATA/README.TXT", readme), disc::DiscBuildError::None);
    const auto iso_path = *scratch / "data.iso";
    ASSERT_EQ(iso.write_iso(iso_path.string()), disc::DiscBuildError::None);

    // The library builds its drive table from the environment on first use.
    const std::string table = "D=" + cue.string() + ";F=" + iso_path.string();
    // Has to come before any call into the library; the last argument replaces a value inherited
    // from the shell.
    setenv("PSXMEDIA_DRIVES", table.c_str(), 1);
    ASSERT_TRUE(q.load()) << dlerror();
  }
  static void TearDownTestSuite() { scratch.reset(); }

  // The lookup a caller makes with CDRead: big-endian extent and length, ";1" appended.
  static std::optional<std::pair<std::uint32_t, std::uint32_t>> find(std::int32_t drive,
                                                                     const std::vector<std::string>& parts) {
    std::vector<std::uint8_t> block(2048);
    if (!q.cd_read(drive, 16, block.data())) return std::nullopt;
    // Sector 16 is the primary volume descriptor, with the root directory's record at byte 156.
    // Its big-endian extent is at 156 + 6 = 162 and its length at 156 + 14 = 170; the shift by 11
    // divides by 2048.
    std::uint32_t lba = psx::read_be32(&block[162]), sectors = psx::read_be32(&block[170]) >> 11;
    for (std::size_t c = 0; c < parts.size(); ++c) {
      // Only the last part is a file and has a version; directory names are compared bare.
      const std::string want = parts[c] + (c + 1 == parts.size() ? ";1" : "");
      bool found = false;
      for (std::uint32_t k = 0; k < sectors && !found; ++k) {
        if (!q.cd_read(drive, lba + k, block.data())) return std::nullopt;
        // Each record starts with its own length. Records do not cross sectors, so a zero length
        // means the rest is padding and the search goes on in the next sector.
        for (std::size_t pos = 0; pos < 2048 && block[pos] != 0; pos += block[pos]) {
          const std::uint8_t* r = &block[pos];
          // Byte 32 holds the length of the name, which starts at byte 33 without a terminator.
          if (std::string(reinterpret_cast<const char*>(r + 33), r[32]) == want) {
            lba = psx::read_be32(r + 6);
            // The shift rounds down: 3000 bytes give 1, while a file of whole sectors gives its
            // exact count. Overwriting both values here is harmless, as the match ends both loops
            // of this level.
            sectors = psx::read_be32(r + 14) >> 11;
            found = true;
            break;
          }
        }
      }
      if (!found) return std::nullopt;
    }
    return std::pair{lba, sectors};
  }
  static inline std::unique_ptr<psx::testsupport::TempDir> scratch;
  static inline std::vector<RawSector> movie;
  static inline std::vector<std::uint8_t> readme;
  static inline std::uint32_t movie_lba = 0;
  static inline quorra::testing::Binding q;
};

TEST_F(QuorraTest, DriveChecksFollowTheDriveTable) {
  EXPECT_EQ(q.check_mscdex(), 1);
  struct Case {
    std::int32_t drive;
    std::int32_t want;
  };
  // 4 is an unused letter between the two drives and 26 lies past Z. 0x7700 + 3 still means D
  // because only the low byte counts, which also turns -1 into 255.
  for (const Case c : {Case{kDriveD, 1}, Case{kDriveF, 1}, Case{0, 0}, Case{4, 0}, Case{25, 0}, Case{26, 0},
                       Case{0x7700 + kDriveD, 1}, Case{-1, 0}}) {
    EXPECT_EQ(q.check_cdrom_drive(c.drive), c.want) << c.drive;
  }
}

TEST_F(QuorraTest, MovieFoundOnTheDiscReadsBackByteIdentical) {
  const auto file = find(kDriveD, {"MOVIE", "SUB", "OPEN.STR"});
  ASSERT_TRUE(file);
  EXPECT_EQ(file->first, movie_lba);
  ASSERT_EQ(file->second, movie.size());
  // A raw sector's header holds its own disc address, so the comparison needs the sectors as
  // finished for movie_lba, not the input.
  const auto want = psx::testsupport::finished_at(movie, movie_lba);
  for (std::uint32_t i = 0; i < file->second; ++i) {
    RawSector got;
    ASSERT_NE(q.cdxa_read(kDriveD, file->first + i, got.bytes.data()), 0) << i;
    EXPECT_EQ(got.bytes, want[i].bytes) << "sector " << i;
  }
  EXPECT_EQ(q.get_cd_error(), 0u);
}

TEST_F(QuorraTest, IsoImageServesUserDataAndWholeSectors) {
  const auto file = find(kDriveF, {"DATA", "README.TXT"});
  ASSERT_TRUE(file);
  std::vector<std::uint8_t> block(2048);
  ASSERT_NE(q.cd_read(kDriveF, file->first, block.data()), 0);
  EXPECT_TRUE(std::equal(block.begin(), block.end(), readme.begin()));
  RawSector raw;
  ASSERT_NE(q.cdxa_read(kDriveF, file->first, raw.bytes.data()), 0);
  EXPECT_TRUE(std::equal(psx::kSyncPattern.begin(), psx::kSyncPattern.end(), raw.bytes.begin()));
  // The sync pattern takes 12 bytes and the header 4, so Mode 1 user data starts at byte 16.
  EXPECT_TRUE(std::equal(block.begin(), block.end(), raw.bytes.begin() + 16)) << "Mode 1 user data";
}

TEST_F(QuorraTest, FailuresReturnZeroAndSetTheError) {
  std::vector<std::uint8_t> buffer(2352, 0x5A);
  EXPECT_EQ(q.cdxa_read(kDriveD, 10'000'000, buffer.data()), 0);
  EXPECT_EQ(q.get_cd_error(), std::uint32_t{QUORRA_ERROR_SECTOR_NOT_FOUND});
  EXPECT_EQ(q.cdxa_read(4, 16, buffer.data()), 0);
  EXPECT_EQ(q.get_cd_error(), std::uint32_t{QUORRA_ERROR_INVALID_DRIVE});
  // The drive is a good one, so the code can only come from the null buffer.
  EXPECT_EQ(q.cd_read(kDriveD, 16, nullptr), 0);
  EXPECT_EQ(q.get_cd_error(), std::uint32_t{QUORRA_ERROR_GENERAL_FAILURE});
  // A Form 2 sector has no 2048-byte user data to give.
  EXPECT_EQ(q.cd_read(kDriveD, movie_lba + 3, buffer.data()), 0);
  ASSERT_NE(q.cd_read(kDriveD, 16, buffer.data()), 0);
  EXPECT_EQ(q.get_cd_error(), 0u) << "a good read clears the error";
}

}  // namespace
