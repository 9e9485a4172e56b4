// What the conversion needs to know about a movie before it starts: its sound track (the
// first audio sector and the distance to the next one) and where each frame begins, with
// the frame rate voted from the frames' sector counts.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "vidmora/core/movie_input.h"

namespace psx::vidmora {

struct AudioTrack {
  std::int32_t first = -1;    // first audio sector, -1 when the movie has none
  std::int32_t interval = 0;  // sectors to the next audio sector of any channel; 0: none
  int rate = 0;               // 37800 or 18900
  int channels = 0;           // 1 or 2
  std::uint8_t channel = 0;   // of the first audio sector
  std::uint8_t file = 0;

  bool present() const { return first >= 0; }
};

// 1, -3 read failure, -4 seek failure. Scans from the start to the second audio sector
// and rewinds.
int probe_audio(MovieInput& input, AudioTrack& track);

// Frame k (0-based) begins at sector start[k]; pos[k] = start[k] + 1 counts the sectors
// read up to it. Frame numbers the stream skips repeat the entry before them.
struct FrameTable {
  static constexpr std::int32_t kCapacity = 65536;
  std::vector<std::int32_t> start = std::vector<std::int32_t>(kCapacity, 0);
  std::vector<std::int32_t> pos = std::vector<std::int32_t>(kCapacity, 0);
};

struct MovieAnalysis {
  FrameTable frames;
  std::int32_t frame_count = 0;  // N
  int frame_rate = 0;            // 10, 15, 20 or 30
  AudioTrack audio;
  // The cache the tables came from (empty after a fresh pass): a conversion that finds
  // them wrong for the movie removes it.
  std::filesystem::path cache_file;

  // pos[k] for k clamped into 0 .. N - 1 (0 for a movie without frames).
  std::int32_t pos_at(std::int64_t k) const;
  std::int32_t start_at(std::int64_t k) const;
};

enum class AnalysisOutcome { Done, Cancelled, SeekFailed, ReadFailed };

// Called with the percentage at every 512th sector and whenever it changes.
using ProgressFn = std::function<void(int percent)>;

// The full pass over every sector. `cancel` is polled once per sector.
AnalysisOutcome analyze_movie(MovieInput& input, const std::atomic<bool>& cancel, const ProgressFn& progress,
                              MovieAnalysis& out);

// The vote: 10, then 15, 20 and 30 each taken only when it has more votes than the
// current choice (a tie keeps the lower rate). `votes` are for 10, 15, 20, 30.
int vote_frame_rate(const std::int64_t (&votes)[4]);

}  // namespace psx::vidmora
