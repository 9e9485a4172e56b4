// What a stream file holds: its movies (video sectors grouped by file, channel and type
// word) and its sound channels, found in one pass over the sectors.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/stream_input.h"

namespace psx::cli {

struct MovieSurvey {
  std::uint8_t file = 0;
  std::uint8_t channel = 0;
  std::uint16_t type = 0;
  std::uint64_t first_sector = 0;
  std::uint64_t last_sector = 0;
  std::uint64_t video_sectors = 0;
  std::uint32_t frames = 0;  // sectors that start a frame
  std::uint32_t last_frame_number = 0;
  std::uint64_t last_frame_start = 0;  // the sector that starts the last frame
  int width = 0;                       // from the first video sector
  int height = 0;
  std::set<std::pair<int, int>> sizes;  // every size met
  std::set<int> versions;               // MDEC versions of the frames
  int first_sector_count = 0;           // sectors per frame announced first
  std::uint64_t span() const { return last_sector - first_sector + 1; }
  // Sectors from one frame's start to the next on average (the first frame's own count for
  // a single frame).
  double sectors_per_frame() const;
  // At 150 sectors a second.
  double frame_rate() const;
  double duration() const;  // seconds
};

struct ChannelSurvey {
  std::uint8_t file = 0;
  std::uint8_t channel = 0;
  std::uint64_t sectors = 0;
  std::uint64_t first_sector = 0;
  int sample_rate = 0;  // of the first sector
  bool stereo = false;
  int bits = 4;
  // Distance between consecutive sectors of this channel, and how often each occurred.
  std::map<std::uint64_t, std::uint64_t> gaps;
  std::uint64_t interleave() const;  // the most common gap, 0 with a single sector
  std::uint64_t previous = 0;
};

struct StreamSurvey {
  std::string form;
  std::uint64_t sectors = 0;
  std::uint64_t data_sectors = 0;       // neither video nor audio
  std::vector<MovieSurvey> movies;      // in the order first met
  std::vector<ChannelSurvey> channels;  // in the order first met
};

StreamSurvey survey_stream(StreamReader& reader);

// The report of `psxmedia info`; movies are numbered from 1.
std::string format_survey(const StreamSurvey& s);
// The same as one JSON object.
std::string format_survey_json(const std::string& path, const StreamSurvey& s);
// "M:SS.hh (S.ss s)".
std::string duration_text(double seconds);

}  // namespace psx::cli
