/*
 * Reads a movie sector by sector to find its sound track, the place where each frame begins and a
 * likely frame rate. analyze_movie() probes the audio first, rewinds, then makes one full pass
 * that fills the frame table and collects rate votes; gaps in the table are closed only after the
 * pass. Reading is sequential, so each scan depends on the rewind before it.
 */
#include "vidmora/core/analysis.h"

#include <algorithm>
#include <cstdlib>

namespace psx::vidmora {

int probe_audio(MovieInput& input, AudioTrack& track) {
  if (input.rewind() != 1) return kSeekFailed;
  track = AudioTrack{};
  RawSector s;
  for (std::int32_t i = 0; i < input.total_sectors(); ++i) {
    if (input.read_sector(s) != 0) return kReadFailed;
    if (!is_probe_audio_sector(s)) continue;
    if (track.first == -1) {
      // Two bits of the coding byte decide the format: 0x01 gives 37800 Hz with 2 channels, 0x04
      // gives 18900 Hz with 1.
      const std::uint8_t coding = s.bytes[19];
      track.first = i;
      track.rate = (coding & 0x04) ? 18900 : 37800;
      track.channels = (coding & 0x01) + 1;
      track.channel = s.bytes[17];
      track.file = s.bytes[16];
    } else {
      // With audio at sectors 3 and 11 the interval is 8. A movie with a single audio sector is
      // read to its end and keeps 0.
      track.interval = i - track.first;
      break;
    }
  }
  return input.rewind() == 1 ? 1 : kSeekFailed;
}

std::int32_t MovieAnalysis::pos_at(std::int64_t k) const {
  // Comes first because clamping into 0 .. -1 would be undefined.
  if (frame_count <= 0) return 0;
  return frames.pos[static_cast<std::size_t>(std::clamp<std::int64_t>(k, 0, frame_count - 1))];
}

std::int32_t MovieAnalysis::start_at(std::int64_t k) const {
  if (frame_count <= 0) return 0;
  return frames.start[static_cast<std::size_t>(std::clamp<std::int64_t>(k, 0, frame_count - 1))];
}

int vote_frame_rate(const std::int64_t (&votes)[4]) {
  static constexpr int kRates[4] = {10, 15, 20, 30};
  // Without any votes the choice stays at slot 0, so the result is 10.
  int choice = 0;
  for (int r = 1; r < 4; ++r)
    if (votes[r] > votes[choice]) choice = r;
  return kRates[choice];
}

namespace {

// Votes by the frame's length in sectors: 2n above 30 casts none.
int vote_slot(int sectors_per_frame) {
  // Short frames mean a high rate: 5 sectors give 10 and vote for 30, 10 give 20 and vote for 15,
  // 15 give 30 and vote for 10, and 16 give 32 and cast no vote.
  const int d = 2 * sectors_per_frame;
  if (d > 30) return -1;
  if (d > 20) return 0;
  if (d > 15) return 1;
  if (d > 10) return 2;
  return 3;
}

}  // namespace

// Results are written into `out` as the pass goes, so its contents are complete only when Done is
// returned.
AnalysisOutcome analyze_movie(MovieInput& input, const std::atomic<bool>& cancel, const ProgressFn& progress,
                              MovieAnalysis& out) {
  if (progress) progress(0);
  const int probed = probe_audio(input, out.audio);
  if (probed == kSeekFailed) return AnalysisOutcome::SeekFailed;
  if (probed == kReadFailed) return AnalysisOutcome::ReadFailed;
  if (input.rewind() != 1) return AnalysisOutcome::SeekFailed;

  FrameTable& table = out.frames;
  // -1 marks an entry for which no start was seen; the filling step after the pass depends on it.
  std::fill(table.start.begin(), table.start.end(), -1);
  std::fill(table.pos.begin(), table.pos.end(), 0);
  table.start[0] = 0;
  std::int64_t b = 0;
  std::int32_t counter = 0;
  std::int64_t votes[4] = {0, 0, 0, 0};
  int shown = -1;
  const std::int32_t total = input.total_sectors();
  RawSector s;
  for (std::int32_t i = 0; i < total; ++i) {
    if (cancel.load(std::memory_order_relaxed)) return AnalysisOutcome::Cancelled;
    ++counter;
    if (input.read_sector(s) != 0) return AnalysisOutcome::ReadFailed;
    if (is_video_sector(s, input.video_type())) {
      // Stream numbers count from 1 while the table counts from 0, so `b`, the last number taken,
      // is also the index of the next entry. Only steps of 1 to 4 ahead are accepted. With b = 7
      // and f = 10, start[7] is set, b becomes 10, and entries 8 and 9 stay at -1. Further sectors
      // of the same frame have f equal to b and change nothing.
      const std::int64_t f = frame_number_of(s);
      // Frames past the table's end are not taken.
      if (std::llabs(f - b) < 5 && b < f && f <= FrameTable::kCapacity) {
        table.start[static_cast<std::size_t>(b)] = i;
        table.pos[static_cast<std::size_t>(b)] = counter;
        b = f;
        // A movie cannot hold more frames than sectors, so such a count is treated as unreadable
        // data.
        if (b > total) return AnalysisOutcome::ReadFailed;
      }
      // Each video sector votes, not each frame, so long frames weigh more.
      const int slot = vote_slot(sector_count_of(s));
      if (slot >= 0) ++votes[slot];
    }
    const int percent = static_cast<int>(std::min<std::int64_t>(100, 100LL * i / total));
    if (progress && (i % 512 == 0 || percent != shown)) progress(percent);
    shown = percent;
  }
  // Catches a cancel that came after the last poll in the loop.
  if (cancel.load()) return AnalysisOutcome::Cancelled;

  out.frame_count = static_cast<std::int32_t>(b);
  // Going upwards lets a copied entry serve the next gap: entries 8 and 9 both end up with the
  // values of entry 7.
  for (std::int64_t k = 1; k < b; ++k) {
    const auto at = static_cast<std::size_t>(k);
    if (table.start[at] < 0) {
      table.start[at] = table.start[at - 1];
      table.pos[at] = table.pos[at - 1];
    }
  }
  // Entries past the last frame still hold -1 and are brought to 0 here.
  for (auto& v : table.start) v = std::max(v, 0);
  out.frame_rate = vote_frame_rate(votes);
  if (input.rewind() != 1) return AnalysisOutcome::SeekFailed;
  return AnalysisOutcome::Done;
}

}  // namespace psx::vidmora
