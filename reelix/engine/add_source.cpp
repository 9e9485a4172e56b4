/*
 * Turns one file path into playlist entries. The file's size is looked up first, and a file
 * without one adds nothing. The name then picks the source: a built-in disc table, the archive
 * tables if they are allowed, or else the results stored for that name and length. The first
 * source that fits ends the search, so stored results are not consulted for a file that has a disc
 * table.
 */
#include "reelix/engine/add_source.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "reelix/engine/movie_search.h"
#include "reelix/engine/plain_file.h"

namespace psx::reelix {
namespace {

// A disc image's movies lie one after another: each starts where the one before ends.
struct DiscTable {
  std::string_view name;
  std::uint32_t first_start;
  // An initializer_list does not own its numbers: they live as long as the constant table that
  // they initialise, so a DiscTable should not be built from a temporary list and kept.
  std::initializer_list<std::uint32_t> lengths;
};

const std::array<DiscTable, 4> kDiscTables = {{
    {"FF8DISC1.IMG", 150573, {3260, 1990, 1610, 11000, 2150, 11140, 410,  10840, 3240, 13910, 3930,
                              4650, 450,  150,  3600,  3000, 1500,  8900, 1910,  1210, 4010,  8290,
                              1410, 5500, 5750, 1300,  1010, 3060,  4320, 7500,  28970}},
    {"FF8DISC2.IMG", 183290, {4530, 2780, 3300, 4500, 1680, 2190, 1040, 1600, 3810, 2260, 4160, 6030,
                              3350, 3810, 5310, 1200, 1490, 1500, 2550, 4280, 1500, 750,  1200, 2850,
                              3300, 3000, 1200, 750,  1200, 6920, 1200, 1350, 3270, 11860}},
    {"FF8DISC3.IMG", 207973, {1970, 4720, 1050, 1050, 1060, 1060, 1100, 3000, 750,  7280, 1200,
                              3150, 2260, 6110, 1050, 2550, 2330, 900,  900,  1620, 2750, 2800,
                              900,  2000, 6000, 300,  4100, 1300, 3760, 3950, 6250, 9950}},
    {"FF8DISC4.IMG", 127278, {3900, 12600, 2850, 2250, 43480, 30650, 70910}},
}};

// The archive's movies as (start, end) pairs, told apart by the file's length.
struct ArchiveTable {
  std::uint64_t length;
  // Both ends are listed because the movies do not touch: in the first table one ends at 5949 and
  // the next starts at 5984, so starts cannot be summed from lengths as for the discs.
  std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> movies;
};

const std::array<ArchiveTable, 2> kArchiveTables = {{
    {527171584,
     {{0, 5949},
      {5984, 11053},
      {11072, 13876},
      {13888, 23522},
      {23552, 30061},
      {30080, 47270},
      {47296, 52775},
      {241504, 257393}}},
    {533725184,
     {{0, 4339},
      {4352, 19561},
      {19584, 26973},
      {27008, 36642},
      {36672, 50471},
      {50496, 70425},
      {70432, 76991},
      {77024, 90283},
      {244704, 260593}}},
}};

}  // namespace

void add_source(Playlist& playlist, const std::string& path, const platform::IniFile* file_data,
                bool archive_tables) {
  const std::optional<std::uint64_t> length = local_file_size(path);
  if (!length) return;
  const std::string_view name = file_name_part(path);
  for (const DiscTable& disc : kDiscTables) {
    // The comparison is exact, including case, so ff8disc1.img is handled like any other file.
    if (name != disc.name) continue;
    std::uint32_t start = disc.first_start;
    for (const std::uint32_t sectors : disc.lengths) {
      playlist.push_back({start, sectors, path});
      // For FF8DISC1.IMG the starts run 150573, then 150573 + 3260 = 153833, then 153833 + 1990 =
      // 155823. One wrong length would shift every later movie of the disc.
      start += sectors;
    }
    return;
  }
  if (archive_tables && name == "ACE.SPB") {
    for (const ArchiveTable& archive : kArchiveTables)
      if (archive.length == *length)
        for (const auto& [start, end] : archive.movies) playlist.push_back({start, end, path});
    return;
  }
  // No settings file and no stored results both give an empty list, and so the single entry for
  // the whole file.
  const std::vector<MovieBounds> stored =
      file_data ? stored_movies(*file_data, name, *length) : std::vector<MovieBounds>{};
  if (stored.empty()) {
    playlist.push_back({0, 0, path});
    return;
  }
  for (const MovieBounds& m : stored) playlist.push_back({m.top, m.end, path});
}

}  // namespace psx::reelix
