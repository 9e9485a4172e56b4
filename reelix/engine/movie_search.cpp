/*
 * Walks a file's sectors once, turns them into movie ranges and keeps those in the settings file.
 * The scan is either inside a movie or between movies. A video sector of frame 1 opens a movie; it
 * is closed by a video sector of another stream or a new frame 1, by a second sound sector with no
 * video between, by a sector of any other kind, or by the end of the data. Storing and reading
 * back build their keys with the same functions, so a change to the key format loses earlier
 * results.
 */
#include "reelix/engine/movie_search.h"

#include <cstdio>

#include "reelix/engine/plain_file.h"
#include "reelix/engine/sector_store.h"

namespace psx::reelix {
namespace {

bool is_last_of_frame(const RawSector& s) {
  // Indexes count from 0, so the last of 10 sectors carries index 9.
  const StrSectorHeader h = s.str_header();
  return h.sector_index + 1 == h.sector_count;
}

// The length as the keys print it: a 32-bit signed decimal, as files of the original
// searches carry it.
std::string key_base(std::string_view name, std::uint64_t length) {
  // A length of 3000000000 bytes appears in the key as -1294967296; printed unsigned, it would no
  // longer match keys already stored.
  return std::string(name) + "_" +
         std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(length)));
}

// Follows one movie at a time and appends its bounds to the result when it ends. Calls to begin
// and end must alternate, because end takes the top that the last begin set.
class Scan {
 public:
  Scan(MovieScan& result, SearchObserver* observer) : r_(result), observer_(observer) {}

  void begin(std::uint64_t i, const RawSector& s) {
    top_ = i;
    movie_ = {s.subheader().file, s.subheader().channel, s.str_header().type};
    inside_ = true;
    // The number counts the movies already ended plus one, so the previous movie has to be closed
    // before this call.
    if (observer_) observer_->movie_number(static_cast<int>(r_.movies.size()) + 1);
  }
  void end(std::uint64_t i) {
    // Movies past the 256th are not recorded, but the scan goes on following them.
    if (r_.movies.size() < MovieScan::kMaxMovies)
      r_.movies.push_back({static_cast<std::uint32_t>(top_), static_cast<std::uint32_t>(i)});
    inside_ = false;
  }
  bool inside() const { return inside_; }
  bool belongs(const RawSector& s) const {
    const XaSubheader sh = s.subheader();
    return s.str_header().type == movie_.type && sh.channel == movie_.channel && sh.file == movie_.file;
  }

 private:
  MovieScan& r_;
  SearchObserver* observer_;
  std::uint64_t top_ = 0;
  struct {
    std::uint8_t file = 0, channel = 0;
    std::uint16_t type = 0;
  } movie_;
  bool inside_ = false;
};

}  // namespace

void SearchProgress::sector_reached(std::uint64_t sector, std::uint64_t sectors) {
  if (numbers_) numbers_->sector_reached(sector, sectors);
  // The total arrives only with the first call, so the range is set then, once, before the first
  // report.
  if (!ranged_) {
    progress_.set_range(static_cast<std::uint32_t>(sectors));
    ranged_ = true;
  }
  char text[48];
  std::snprintf(text, sizeof text, "%d/%d", static_cast<int>(sector), static_cast<int>(sectors));
  progress_.report(text, static_cast<std::uint32_t>(sector));
}

std::string file_data_count_key(std::string_view name, std::uint64_t length) {
  return key_base(name, length);
}
std::string file_data_top_key(std::string_view name, std::uint64_t length, int index) {
  return key_base(name, length) + "_top_" + std::to_string(index);
}
std::string file_data_end_key(std::string_view name, std::uint64_t length, int index) {
  return key_base(name, length) + "_end_" + std::to_string(index);
}

std::optional<MovieScan> scan_movies(const std::string& path, const CdFileFactory& cd_files,
                                     SearchObserver* observer) {
  // The length is part of each key, so without a size the scan gives up before opening anything.
  const std::optional<std::uint64_t> length = local_file_size(path);
  if (!length) return std::nullopt;
  SectorStore store;
  if (!store.open(path, cd_files, true)) return std::nullopt;
  MovieScan result;
  result.name = std::string(file_name_part(path));
  result.length = *length;
  result.sectors = store.sector_count();

  SequentialSectors sectors(store);
  Scan scan(result, observer);
  // True while the last sector seen inside the movie was sound. A single sound sector between
  // video sectors belongs to the movie, but a second in a row ends it: video at 99 and sound at
  // 100 and 101 give an end of 101.
  bool audio_pending = false;
  const std::uint64_t count = result.sectors;
  std::uint64_t i = 0;
  // Reads on from sector i while `more` holds for the sector just read; false at the end.
  const auto read_on = [&](auto more, const RawSector*& s) {
    // Moves i and s together, so the outer loop resumes just after the sector that stopped the
    // reading. If s already meets the condition, nothing is read.
    while (more(*s)) {
      if (!(s = sectors.at(++i))) return false;
    }
    return true;
  };
  for (; i < count; ++i) {
    const RawSector* s = sectors.at(i);
    if (!s) break;
    if (observer) {
      observer->sector_reached(i, count);
      if (observer->stop_requested()) {
        // A movie still open at this point is left out, since only end appends to the list.
        result.stopped = true;
        return result;
      }
    }
    if (!scan.inside()) {
      // Video met in mid-movie is passed over until a frame 1 turns up.
      if (is_video_sector(*s) && s->str_header().frame_number == 1) {
        scan.begin(i, *s);
        audio_pending = false;
        // On to the end of the first frame.
        if (!read_on([](const RawSector& v) { return !(is_video_sector(v) && is_last_of_frame(v)); }, s))
          break;
      }
    } else if (is_video_sector(*s)) {
      audio_pending = false;
      // A frame 1 in the same stream counts as a restart, so movies recorded back to back with
      // equal file, channel and type are still split.
      if (scan.belongs(*s) && s->str_header().frame_number != 1) continue;
      // The sector that begins the new movie is also the old one's end: a restart at sector 500
      // gives end 500 and then top 500.
      scan.end(i);
      scan.begin(i, *s);
      // On to the end of the new movie's first frame, past the sound sectors inside it, as at
      // the first movie: stopping at one let the rest of frame 1 start a third movie.
      if (!read_on([](const RawSector& v) { return !(is_video_sector(v) && is_last_of_frame(v)); }, s)) break;
    } else if (is_audio_sector(*s)) {
      if (audio_pending) scan.end(i);
      audio_pending = true;
    } else {
      scan.end(i);
      audio_pending = false;
    }
  }
  // Closes a movie that was still running when the sectors ran out or a read failed.
  if (scan.inside()) scan.end(std::min(i, count));
  return result;
}

platform::IniWriteResult store_movies(platform::IniFile& ini, const MovieScan& scan) {
  return ini.update([&](platform::IniDocument& doc) {
    bool ok = doc.set(kFileDataSection, file_data_count_key(scan.name, scan.length),
                      std::to_string(scan.movies.size()));
    for (std::size_t j = 0; j < scan.movies.size(); ++j) {
      const int index = static_cast<int>(j);
      // After one failed set the && skips the rest, and false goes back to update. No key is
      // removed here: entries of an earlier, longer result stay, but the new count keeps
      // stored_movies from reaching them.
      ok = ok && doc.set(kFileDataSection, file_data_top_key(scan.name, scan.length, index),
                         std::to_string(static_cast<std::int32_t>(scan.movies[j].top)));
      ok = ok && doc.set(kFileDataSection, file_data_end_key(scan.name, scan.length, index),
                         std::to_string(static_cast<std::int32_t>(scan.movies[j].end)));
    }
    return ok;
  });
}

std::vector<MovieBounds> stored_movies(const platform::IniFile& ini, std::string_view name,
                                       std::uint64_t length) {
  const platform::IniDocument doc = ini.load();
  // Read as the profile functions read integers (default 0).
  const auto integer = [&](const std::string& key) -> long long {
    const auto v = doc.value(kFileDataSection, key);
    return v ? platform::profile_int_from_text(*v, 0) : 0;
  };
  const long long n = integer(file_data_count_key(name, length));
  std::vector<MovieBounds> out;
  // The count is only believed as far as entries are stored, and an entry that encloses no
  // sector (end not after top) is no movie.
  for (long long j = 0; j < n && j < static_cast<long long>(MovieScan::kMaxMovies); ++j) {
    const int index = static_cast<int>(j);
    const std::string top_key = file_data_top_key(name, length, index);
    const std::string end_key = file_data_end_key(name, length, index);
    // With only one key absent, that value reads as 0: a lone end of 500 gives the range 0 to 500,
    // while a lone top is dropped by the check below.
    if (!doc.value(kFileDataSection, top_key) && !doc.value(kFileDataSection, end_key)) break;
    const MovieBounds m{static_cast<std::uint32_t>(integer(top_key)),
                        static_cast<std::uint32_t>(integer(end_key))};
    if (m.end > m.top) out.push_back(m);
  }
  return out;
}

bool search_movies(const std::string& path, const CdFileFactory& cd_files, platform::IniFile& ini,
                   SearchObserver* observer) {
  const std::optional<MovieScan> scan = scan_movies(path, cd_files, observer);
  // Returning before the store keeps results saved earlier for this file when a scan is stopped or
  // finds nothing.
  if (!scan || scan->stopped || scan->movies.empty()) return false;
  return store_movies(ini, *scan) == platform::IniWriteResult::Ok;
}

}  // namespace psx::reelix
