/*
 * Checks which playlist entries add_source makes from a file's name, its length and the search
 * results stored in an ini file. The files are made in a temporary directory with the wanted name
 * and length but no real movie data, so content plays no part. Entries are appended to the
 * playlist, which is why the tests either clear it between calls or count on from the earlier
 * size.
 */
#include "reelix/engine/add_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "reelix/engine/movie_search.h"
#include "reelix/engine/tests/movie_fixtures.h"

namespace psx::reelix {
namespace {

using testing::TempDir;

std::string sized_file(const TempDir& dir, const std::string& name, std::uintmax_t length) {
  const auto path = dir / name;
  // The temporary stream closes at the end of this statement, so the file exists and is no longer
  // open when it is resized.
  std::ofstream(path, std::ios::binary).put('x');
  std::filesystem::resize_file(path, length);  // sparse: the length is all that counts
  return path.string();
}

TEST(AddSource, DiscImagesUseTheirBuiltInTables) {
  TempDir dir("reelix-add");
  Playlist p;
  const std::string disc4 = sized_file(dir, "FF8DISC4.IMG", 4096);
  add_source(p, disc4, nullptr);
  ASSERT_EQ(p.size(), 7u);
  // For a disc image the second number is a length, not an end: this movie covers sectors 127278
  // up to, but not including, 131178.
  EXPECT_EQ(p.front(), (MovieEntry{127278, 3900, disc4}));
  EXPECT_EQ(p.back(), (MovieEntry{223008, 70910, disc4}));
  add_source(p, sized_file(dir, "FF8DISC1.IMG", 4096), nullptr);
  add_source(p, (dir / "FF8DISC1.IMG").string(), nullptr);
  // The 62 come from adding the same image twice, 31 entries each time.
  EXPECT_EQ(p.size(), 7u + 62u);  // no de-duplication
  // The name is compared with its letter case.
  Playlist lower;
  add_source(lower, sized_file(dir, "ff8disc1.img", 4096), nullptr);
  EXPECT_EQ(lower, (Playlist{{0, 0, (dir / "ff8disc1.img").string()}}));
}

TEST(AddSource, TheArchiveByItsLength) {
  TempDir dir("reelix-add-spb");
  const std::string first = sized_file(dir, "ACE.SPB", 527171584);
  Playlist p;
  add_source(p, first, nullptr);
  ASSERT_EQ(p.size(), 8u);
  // For the archive the second number is the end sector, unlike the length in a disc image's
  // entry.
  EXPECT_EQ(p.back(), (MovieEntry{241504, 257393, first}));
  std::filesystem::resize_file(first, 533725184);
  p.clear();
  add_source(p, first, nullptr);
  ASSERT_EQ(p.size(), 9u);
  EXPECT_EQ(p[1], (MovieEntry{4352, 19561, first}));
  // A length that matches no known archive adds nothing, rather than falling back to one
  // whole-file entry.
  std::filesystem::resize_file(first, 1000);
  p.clear();
  add_source(p, first, nullptr);
  EXPECT_TRUE(p.empty());
  // The same file with the same length now gives an entry, so the last argument alone makes the
  // difference.
  add_source(p, first, nullptr, false);  // a shell-open request: a file like any other
  EXPECT_EQ(p, (Playlist{{0, 0, first}}));
}

TEST(AddSource, StoredSearchResultsOrTheWholeFile) {
  TempDir dir("reelix-add-data");
  const std::string movies = sized_file(dir, "MOVIES.STR", 5000);
  platform::IniFile ini(dir / "reelix.ini");
  MovieScan scan;
  scan.name = "MOVIES.STR";
  scan.length = 5000;
  scan.movies = {{1, 50}, {50, 93}, {95, 140}};
  ASSERT_EQ(store_movies(ini, scan), platform::IniWriteResult::Ok);
  Playlist p;
  add_source(p, movies, &ini);
  EXPECT_EQ(p, (Playlist{{1, 50, movies}, {50, 93, movies}, {95, 140, movies}}));
  // Another length is another file: the whole of it is one movie.
  std::filesystem::resize_file(movies, 5001);
  p.clear();
  add_source(p, movies, &ini);
  EXPECT_EQ(p, (Playlist{{0, 0, movies}}));
  // A missing file adds nothing; the one entry left is from the call before.
  add_source(p, (dir / "MISSING.STR").string(), &ini);
  EXPECT_EQ(p.size(), 1u);
}

}  // namespace
}  // namespace psx::reelix
