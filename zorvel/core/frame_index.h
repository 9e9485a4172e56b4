// The frame index: where each frame starts, which makes seeking a single position change.
//
// Threads: one thread writes at a time (the pre-scan, or a playback run that builds the
// index), but the window thread may read `indexed` and `frame_count` while a run is
// building (a seek during the first run), so those two are atomics. The writer stores
// `indexed` last, with release; a reader that loads it set (acquire) sees the final count,
// audio sector count and table. The table and `audio_sectors` are read across threads only
// after that.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace psx::zorvel {

struct FrameIndex {
  // Frames beyond this many are played but not indexed.
  static constexpr std::uint32_t kCapacity = 32768;

  FrameIndex() = default;
  FrameIndex(const FrameIndex& other) { *this = other; }
  FrameIndex& operator=(const FrameIndex& other) {
    frame_count.store(other.frame_count.load());
    audio_sectors = other.audio_sectors;
    table = other.table;
    current_frame = other.current_frame;
    indexed.store(other.indexed.load(std::memory_order_acquire), std::memory_order_release);
    return *this;
  }

  std::atomic<bool> indexed{false};  // loaded, scanned, or completed by a full playback
  std::atomic<std::uint32_t> frame_count{0};
  std::uint32_t audio_sectors = 0;
  // Entry i: sector number (from the stream's first sector) of the sector starting frame i.
  std::vector<std::uint32_t> table = std::vector<std::uint32_t>(kCapacity, 0);
  std::uint32_t current_frame = 0;  // advanced by playback, set by the seek bar

  // Appends a frame start while there is room; false once the table is full.
  bool add_frame(std::uint32_t sector) {
    const std::uint32_t n = frame_count.load(std::memory_order_relaxed);
    if (n >= kCapacity) return false;
    table[n] = sector;
    frame_count.store(n + 1, std::memory_order_release);
    return true;
  }
  // The index is complete: count and table stand, and readers may use them.
  void publish() { indexed.store(true, std::memory_order_release); }
  // The frames a seek may go to: 0 while there is no index.
  std::uint32_t seekable_frames() const {
    return indexed.load(std::memory_order_acquire) ? frame_count.load(std::memory_order_acquire) : 0;
  }
  void clear() {
    indexed.store(false, std::memory_order_release);
    frame_count.store(0, std::memory_order_release);
    audio_sectors = 0;
    current_frame = 0;
  }
};

}  // namespace psx::zorvel
