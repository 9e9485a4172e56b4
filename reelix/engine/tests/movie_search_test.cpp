/*
 * Searches files of raw sectors for the movies in them, with layouts joined from two short
 * authored movies and single sectors, so the expected bounds can be computed from the same
 * sectors. scan_movies() returns the bounds it finds, search_movies() also stores them in an INI
 * file, and stored_movies() reads them back; data_check() runs the search over several files as
 * tasks. Bounds are sector numbers: the top is a movie's first video sector, the end lies one past
 * its last sector.
 */
#include "reelix/engine/movie_search.h"

#include <gtest/gtest.h>

#include "reelix/engine/tests/cd_rig.h"
#include "reelix/engine/tests/engine_rig.h"
#include "reelix/engine/tests/movie_fixtures.h"

namespace psx::reelix {
namespace {

using authoring::AudioStart;
using testing::author_sectors;
using testing::MovieShape;
using testing::TempDir;
using Sectors = std::vector<RawSector>;

// Short movies; the second one opens with its first picture, not with sound.
const Sectors& movie_a() {
  static const Sectors s = author_sectors({.width = 32, .height = 32, .frames = 5});
  return s;
}
const Sectors& movie_b() {
  static const Sectors s =
      author_sectors({.width = 32, .height = 32, .frames = 4, .audio_start = AudioStart::AfterFirstPicture});
  return s;
}
// File 1 and channel 1 match the defaults of MovieShape, so these sectors pass as part of the
// authored movies' stream.
RawSector sector_with_submode(std::uint8_t submode, std::uint8_t coding = 0) {
  RawSector s{};
  XaSubheader{1, 1, submode, coding}.store(s.bytes.data() + kSubheaderOffset);
  return s;
}
const RawSector kAudio = sector_with_submode(0x64, 0x01);
const RawSector kData = sector_with_submode(submode::kData);

struct Layout {
  Sectors sectors;
  std::uint32_t at() const { return static_cast<std::uint32_t>(sectors.size()); }
  Layout& add(const Sectors& more) {
    sectors.insert(sectors.end(), more.begin(), more.end());
    return *this;
  }
  Layout& add(const RawSector& one) { return add(Sectors{one}); }
};

// The sector list must hold a video sector, since the loop has no other end.
std::uint32_t first_video(const Sectors& s) {
  std::uint32_t i = 0;
  while (!is_video_sector(s[i])) ++i;
  return i;
}
// Movie b's sound outlasts its pictures through empty Form 2 sectors; the first of them
// ends the movie.
std::uint32_t pictures_end(const Sectors& s) {
  // Walks back from the end over the sectors that carry no video, of which there must be one that
  // does. The result is one past the last video sector, the form an end has in MovieBounds.
  auto i = static_cast<std::uint32_t>(s.size());
  while (!is_video_sector(s[i - 1])) --i;
  return i;
}

TEST(MovieSearch, FindsWhereMoviesBeginAndEnd) {
  const std::uint32_t a = static_cast<std::uint32_t>(movie_a().size()), a0 = first_video(movie_a());
  const std::uint32_t b = pictures_end(movie_b());
  // The expected values below rest on both facts: movie b starts with a video sector, and movie a
  // has nothing after its last one.
  ASSERT_EQ(first_video(movie_b()), 0u);
  ASSERT_EQ(pictures_end(movie_a()), a);
  struct Case {
    const char* name;
    Layout layout;
    std::vector<MovieBounds> expected;
  };
  std::vector<Case> cases;
  {
    Layout l;
    l.add(movie_a());
    cases.push_back({"to the end of the file", l, {{a0, a}}});
  }
  {
    Layout l;
    l.add(movie_a()).add(movie_b());
    // The end of the first movie is also the top of the second, as ends are exclusive. The second
    // ends at a + b, where its pictures stop, even if sound sectors follow.
    cases.push_back({"back to back", l, {{a0, a}, {a, a + b}}});
  }
  {
    Layout l;
    l.add(movie_a()).add(kAudio).add(kAudio);
    // One lone sound sector after the pictures still belongs to the movie; the second in a row
    // ends it, and is the exclusive end. The data sector follows it, which puts movie b two
    // sectors further on.
    const std::uint32_t second_audio = l.at() - 1;
    l.add(kData).add(movie_b());
    cases.push_back(
        {"two sound sectors in a row", l, {{a0, second_audio}, {second_audio + 2, second_audio + 2 + b}}});
  }
  {
    Layout l;
    l.add(movie_a());
    // The data sector ends the movie at once. The sound sector after it comes before any picture
    // and so belongs to neither movie; the next top is data + 2.
    const std::uint32_t data = l.at();
    l.add(kData).add(kAudio).add(movie_b());
    cases.push_back({"a data sector", l, {{a0, data}, {data + 2, data + 2 + b}}});
  }
  for (const Case& c : cases) {
    TempDir dir("reelix-search");
    const std::string path = testing::write_movie(dir, "MOVIES.STR", c.layout.sectors);
    const auto scan = scan_movies(path, nullptr);
    ASSERT_TRUE(scan) << c.name;
    EXPECT_EQ(scan->movies, c.expected) << c.name;
    EXPECT_EQ(scan->sectors, c.layout.sectors.size()) << c.name;
  }
}

// Two movies joined where the second's first picture has sound sectors between its video
// sectors: the read to the end of that picture goes past them, so no third movie starts
// inside it.
TEST(MovieSearch, ASecondMovieWhoseFirstPictureHoldsSoundIsOneMovie) {
  const Sectors c = author_sectors({.width = 320, .height = 240, .frames = 6});
  std::uint32_t first = first_video(c), sound_inside = 0;
  // Counts the sound sectors from the first video sector up to the last one of the same picture,
  // where sector_index + 1 equals sector_count.
  for (std::uint32_t i = first;
       i < c.size() &&
       !(is_video_sector(c[i]) && c[i].str_header().sector_index + 1 == c[i].str_header().sector_count);
       ++i)
    if (is_audio_sector(c[i])) ++sound_inside;
  // Without sound inside that picture the layout would not exercise the case at all.
  ASSERT_GT(sound_inside, 0u);
  Layout l;
  l.add(movie_a()).add(c);
  const std::uint32_t a = static_cast<std::uint32_t>(movie_a().size());
  TempDir dir("reelix-search");
  const auto scan = scan_movies(testing::write_movie(dir, "JOINED.STR", l.sectors), nullptr);
  ASSERT_TRUE(scan);
  ASSERT_EQ(scan->movies.size(), 2u);
  EXPECT_EQ(scan->movies[0], (MovieBounds{first_video(movie_a()),
                                          a + first}));  // its sound before the picture joins the first
  EXPECT_EQ(scan->movies[1].top, a + first);
}

TEST(MovieSearch, StoresItsFindingsAndOverwritesThemOnARepeat) {
  TempDir dir("reelix-search-store");
  Layout l;
  l.add(movie_a()).add(movie_b());
  const std::string path = testing::write_movie(dir, "MOVIES.STR", l.sectors);
  const auto length = static_cast<std::int32_t>(std::filesystem::file_size(path));
  platform::IniFile ini(dir / "reelix.ini");
  // A wrong top is planted under the key of the first movie, to show that the search replaces
  // values already stored.
  ASSERT_TRUE(ini.write_int(kFileDataSection, "MOVIES.STR_" + std::to_string(length) + "_top_0", 999) ==
              platform::IniWriteResult::Ok);

  // Keeps what the observer is told: movie numbers counted from 1, and sector indexes from 0, so
  // the last index is the total less one.
  struct Recorder : SearchObserver {
    std::vector<int> numbers;
    std::uint64_t last = 0, count = 0;
    void movie_number(int n) override { numbers.push_back(n); }
    void sector_reached(std::uint64_t i, std::uint64_t total) override { last = i, count = total; }
  } recorder;
  ASSERT_TRUE(search_movies(path, nullptr, ini, &recorder));
  EXPECT_EQ(recorder.numbers, (std::vector<int>{1, 2}));
  EXPECT_EQ(recorder.count, l.sectors.size());
  EXPECT_EQ(recorder.last, l.sectors.size() - 1);
  ASSERT_TRUE(search_movies(path, nullptr, ini));

  const std::string base = "MOVIES.STR_" + std::to_string(length);
  const std::uint32_t a = static_cast<std::uint32_t>(movie_a().size());
  EXPECT_EQ(ini.read_int(kFileDataSection, base, -1), 2);
  EXPECT_EQ(ini.read_int(kFileDataSection, base + "_top_0", -1), static_cast<int>(first_video(movie_a())));
  EXPECT_EQ(ini.read_int(kFileDataSection, base + "_end_0", -1), static_cast<int>(a));
  EXPECT_EQ(ini.read_int(kFileDataSection, base + "_top_1", -1), static_cast<int>(a));
  const std::uint32_t b = pictures_end(movie_b());
  EXPECT_EQ(ini.read_int(kFileDataSection, base + "_end_1", -1), static_cast<int>(a + b));
  const std::string text = [&] {
    const auto bytes = testsupport::read_bytes(dir / "reelix.ini");
    return std::string(bytes.begin(), bytes.end());
  }();
  EXPECT_EQ(text.find(base + "=2"), text.rfind(base + "=2"));  // one key, not two
  EXPECT_EQ(stored_movies(ini, "MOVIES.STR", static_cast<std::uint64_t>(length)),
            (std::vector<MovieBounds>{{first_video(movie_a()), a}, {a, a + b}}));
  // The length is part of the key, so the same name with another length finds nothing.
  EXPECT_TRUE(stored_movies(ini, "MOVIES.STR", 1).empty());
}

// Hand-edited or damaged keys: the count cannot outgrow the entries, and empty or
// reversed entries are no movies.
TEST(MovieSearch, StoredEntriesAreBelievedOnlyAsFarAsTheyGo) {
  TempDir dir("reelix-search-bad");
  platform::IniFile ini(dir / "reelix.ini");
  const auto put = [&](const std::string& key, int v) {
    ASSERT_TRUE(ini.write_int(kFileDataSection, "M.STR_100" + key, v) == platform::IniWriteResult::Ok);
  };
  // The empty suffix writes the movie count itself, far above the one entry that follows; reading
  // stops where the entries do.
  put("", 100000);
  put("_top_0", 10);
  put("_end_0", 50);
  EXPECT_EQ(stored_movies(ini, "M.STR", 100), (std::vector<MovieBounds>{{10, 50}}));
  // Bad entries are skipped, not taken for the end of the list: number 3 is still found after
  // numbers 1 and 2 are dropped.
  put("_top_1", 80);  // after its end
  put("_end_1", 60);
  put("_top_2", 70);  // no sector at all
  put("_end_2", 70);
  put("_top_3", 60);
  put("_end_3", 90);
  EXPECT_EQ(stored_movies(ini, "M.STR", 100), (std::vector<MovieBounds>{{10, 50}, {60, 90}}));
}

TEST(MovieSearch, WritesNothingWithoutAMovie) {
  TempDir dir("reelix-search-none");
  platform::IniFile ini(dir / "reelix.ini");
  Layout l;
  // Data, sound, sound in turn: there are sound and data sectors, but no video sector for a movie
  // to start at.
  for (int i = 0; i < 50; ++i) l.add(i % 3 ? kAudio : kData);
  const std::string path = testing::write_movie(dir, "SOUND.XA", l.sectors);
  EXPECT_FALSE(search_movies(path, nullptr, ini));
  EXPECT_FALSE(search_movies((dir / "MISSING.STR").string(), nullptr, ini));
  EXPECT_FALSE(std::filesystem::exists(dir / "reelix.ini"));
}

// "&Data Check..." closes the movie and searches each file as long work; a cancel stores
// nothing and leaves the files after it alone.
TEST(MovieSearch, DataCheckRunsThroughTheTaskHost) {
  TempDir dir("reelix-data-check");
  Layout l;
  l.add(movie_a()).add(movie_b());
  const std::string first = testing::write_movie(dir, "MOVIES.STR", l.sectors);
  const std::string second = testing::write_movie(dir, "OTHER.STR", movie_a());
  const std::string count_key = "MOVIES.STR_" + std::to_string(std::filesystem::file_size(first));
  const std::string sectors = std::to_string(l.sectors.size());
  struct Numbers : SearchObserver {
    std::vector<int> seen;
    void movie_number(int n) override { seen.push_back(n); }
  };

  {
    testing::EngineRig rig;
    rig.add(first);
    rig.engine->idle(false);
    ASSERT_TRUE(rig.engine->loaded());
    // The cancel falls within the first file, so its ten messages are all there are and the second
    // file never gets a task.
    rig.shell.tasks.cancel_after = 10;
    platform::IniFile ini(dir / "cancelled.ini");
    EXPECT_EQ(rig.engine->data_check({first, second}, ini), platform::TaskEnd::Cancelled);
    EXPECT_FALSE(rig.engine->loaded());
    EXPECT_EQ(rig.shell.tasks.task_specs.size(), 1u);
    EXPECT_EQ(rig.shell.messages.size(), 10u);
    EXPECT_EQ(rig.shell.messages[0], "0/" + sectors);
    EXPECT_EQ(rig.shell.tasks.range, l.sectors.size());
    EXPECT_FALSE(std::filesystem::exists(dir / "cancelled.ini"));
  }

  testing::EngineRig rig;
  platform::IniFile ini(dir / "reelix.ini");
  Numbers numbers;
  EXPECT_EQ(rig.engine->data_check({first, second}, ini, &numbers), platform::TaskEnd::Completed);
  ASSERT_EQ(rig.shell.tasks.task_specs.size(), 2u);
  EXPECT_EQ(rig.shell.tasks.task_specs[0].title, "Data Check");
  EXPECT_TRUE(rig.shell.tasks.task_specs[0].cancellable);
  // Each file's texts count its own sectors.
  EXPECT_EQ(rig.shell.messages.front(), "0/" + sectors);
  EXPECT_EQ(rig.shell.messages.back(),
            std::to_string(rig.shell.tasks.position) + "/" + std::to_string(movie_a().size()));
  // Numbering restarts with each file: 1 and 2 for the joined movies, then 1 for the second file.
  EXPECT_EQ(numbers.seen, (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(ini.read_int(kFileDataSection, count_key, -1), 2);
  EXPECT_EQ(ini.read_int(kFileDataSection, "OTHER.STR_" + std::to_string(std::filesystem::file_size(second)),
                         -1),
            1);
}

TEST(MovieSearch, ReadsANonRiffFileFromTheDisc) {
  TempDir dir("reelix-search-cd");
  Layout l;
  l.add(movie_a()).add(kData).add(movie_b());
  authoring::DiscImageBuilder disc;
  disc.add_xa_file("/MOVIE/ALL.STR", l.sectors);
  testing::CdRig rig;
  rig.insert(testing::bin_sectors(disc));
  rig.aspi.raw_mode = 1;
  // The local file stands for the disc's file system entry: only its name and length count.
  const auto local = dir / "ALL.STR";
  // An ISO 9660 directory counts 2048 bytes for each sector, even where the sectors hold XA data,
  // so the local file gets that length.
  testing::write_bytes(local, std::vector<std::uint8_t>(l.sectors.size() * 2048, 0));
  const auto scan = scan_movies(local.string(), raw_cd_files(rig.aspi));
  ASSERT_FALSE(scan);  // the scratch folder's path is not on the disc

  const std::string on_disc = "MOVIE/ALL.STR";
  std::filesystem::create_directories(dir / "MOVIE");
  std::filesystem::rename(local, dir / on_disc);
  const auto cwd = std::filesystem::current_path();
  // The relative path has to name the file both in the current folder and on the disc. The old
  // folder is set again before the assertions, so a failure cannot leave the process in the
  // temporary one.
  std::filesystem::current_path(dir.path());
  const auto found = scan_movies(on_disc, raw_cd_files(rig.aspi));
  std::filesystem::current_path(cwd);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name, "ALL.STR");
  EXPECT_EQ(found->length, l.sectors.size() * 2048);
  const std::uint32_t a = static_cast<std::uint32_t>(movie_a().size());
  EXPECT_EQ(found->movies, (std::vector<MovieBounds>{{first_video(movie_a()), a},
                                                     {a + 1, a + 1 + pictures_end(movie_b())}}));
}

}  // namespace
}  // namespace psx::reelix
