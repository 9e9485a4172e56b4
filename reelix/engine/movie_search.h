// The movie search: reads every sector of a file once, finds where each movie begins and
// ends, and records the boundaries in the settings file, section "FileData", under keys
// that identify the file by its name (without folder) and its length in bytes:
//   "%s_%d"        number of movies N
//   "%s_%d_top_%d" first sector of movie j (j = 0 .. N - 1)
//   "%s_%d_end_%d" end sector of movie j (the sector at which its end was seen)
// so the same file under another folder or drive finds its results again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings/ini_file.h"
#include "platform/tasks/task_host.h"
#include "reelix/engine/cd_file.h"

namespace psx::reelix {

inline constexpr const char* kFileDataSection = "FileData";
inline constexpr const char* kDataCheckTitle = "Data Check";

struct MovieBounds {
  std::uint32_t top = 0;
  std::uint32_t end = 0;
  bool operator==(const MovieBounds&) const = default;
};

// Told how the search goes, on the thread the search runs on.
class SearchObserver {
 public:
  virtual ~SearchObserver() = default;
  virtual void movie_number(int shown) { (void)shown; }  // 1-based number of the movie begun
  virtual void sector_reached(std::uint64_t sector, std::uint64_t sectors) {
    (void)sector;
    (void)sectors;
  }
  // Asked after every sector: true ends the search early.
  virtual bool stop_requested() { return false; }
};

// The search as long work: the bar runs over the sectors with the text "%d/%d" (sector,
// sectors), cancelling the task stops the search, and the movie numbers go on to `numbers`.
class SearchProgress final : public SearchObserver {
 public:
  explicit SearchProgress(platform::TaskProgress& progress, SearchObserver* numbers = nullptr)
      : progress_(progress), numbers_(numbers) {}
  void movie_number(int shown) override {
    if (numbers_) numbers_->movie_number(shown);
  }
  void sector_reached(std::uint64_t sector, std::uint64_t sectors) override;
  bool stop_requested() override { return progress_.cancelled(); }

 private:
  platform::TaskProgress& progress_;
  SearchObserver* numbers_;
  bool ranged_ = false;
};

struct MovieScan {
  static constexpr std::size_t kMaxMovies = 256;
  std::string name;          // the file's name part
  std::uint64_t length = 0;  // its length in bytes
  std::uint64_t sectors = 0;
  std::vector<MovieBounds> movies;
  bool stopped = false;  // the observer ended it early: the movies found up to there
};

// Scans a RIFF-wrapped file, or a local file's path on the disc in the selected drive.
// Nothing when the file cannot be opened or is not on the disc.
std::optional<MovieScan> scan_movies(const std::string& path, const CdFileFactory& cd_files,
                                     SearchObserver* observer = nullptr);

std::string file_data_count_key(std::string_view name, std::uint64_t length);
std::string file_data_top_key(std::string_view name, std::uint64_t length, int index);
std::string file_data_end_key(std::string_view name, std::uint64_t length, int index);

// Writes the scan's keys in one replacement of the file.
platform::IniWriteResult store_movies(platform::IniFile& ini, const MovieScan& scan);
// What an earlier search stored for the file (empty when nothing was): no more entries
// than are stored whatever the count says, and none whose end is not after its top.
std::vector<MovieBounds> stored_movies(const platform::IniFile& ini, std::string_view name,
                                       std::uint64_t length);

// Scan and store: true when at least one movie was found and its keys were written (a
// stopped scan writes nothing).
bool search_movies(const std::string& path, const CdFileFactory& cd_files, platform::IniFile& ini,
                   SearchObserver* observer = nullptr);

}  // namespace psx::reelix
