// The frame index: where each frame starts, which makes seeking a single position change.
#pragma once

#include <cstdint>
#include <vector>

namespace psx::zorvel {

struct FrameIndex {
  // Frames beyond this many are played but not indexed.
  static constexpr std::uint32_t kCapacity = 32768;

  bool indexed = false;  // loaded, scanned, or completed by a full playback
  std::uint32_t frame_count = 0;
  std::uint32_t audio_sectors = 0;
  // Entry i: sector number (from the stream's first sector) of the sector starting frame i.
  std::vector<std::uint32_t> table = std::vector<std::uint32_t>(kCapacity, 0);
  std::uint32_t current_frame = 0;  // advanced by playback, set by the seek bar

  // Appends a frame start while there is room; false once the table is full.
  bool add_frame(std::uint32_t sector) {
    if (frame_count >= kCapacity) return false;
    table[frame_count++] = sector;
    return true;
  }
  void clear() {
    indexed = false;
    frame_count = 0;
    audio_sectors = 0;
    current_frame = 0;
  }
};

}  // namespace psx::zorvel
