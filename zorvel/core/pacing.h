// The arithmetic that paces playback: the stream time of what has been read, counted in
// audio samples from the spacing of the audio sectors, and the choice to show or drop a
// complete frame. All counts are unsigned 32-bit and wrap as the original ones do.
#pragma once

#include <algorithm>
#include <cstdint>

namespace psx::zorvel {

// Per-run stream time. Each audio sector lasts S samples (2016 stereo, 4032 mono); the
// sectors between two audio sectors share that time, so each one read advances the
// stream time by S / (sectors since the last audio sector), as measured at the last one.
class StreamClock {
 public:
  explicit StreamClock(std::uint32_t samples_per_sector) : samples_per_sector_(samples_per_sector) {}

  void audio_sector() {
    samples_queued_ += samples_per_sector_;
    stream_time_ += per_sector_time_;
    per_sector_time_ = samples_per_sector_ / sectors_since_audio_;
    sectors_since_audio_ = 1;
  }
  // A movie sector counts towards the next audio sector's spacing; other sectors do not.
  void movie_sector() { ++sectors_since_audio_; }
  // After every movie or other sector.
  void other_sector_done() { stream_time_ += per_sector_time_; }

  // When a frame starts: the earlier of what has been queued and what has been read.
  std::uint32_t frame_time() const { return std::min(samples_queued_, stream_time_); }
  std::uint32_t stream_time() const { return stream_time_; }
  std::uint32_t samples_queued() const { return samples_queued_; }
  std::uint32_t per_sector_time() const { return per_sector_time_; }

 private:
  std::uint32_t samples_per_sector_;
  std::uint32_t samples_queued_ = 0;
  std::uint32_t stream_time_ = 0;
  std::uint32_t per_sector_time_ = 0;
  std::uint32_t sectors_since_audio_ = 1;
};

// "Smooth" pacing by the device's playing position: a frame is shown only while the read
// position leads the sound by more than the time the last shown frame took.
class SmoothPacer {
 public:
  // Called with the device position when a frame is complete; true: decode and show it.
  bool frame_due(std::uint32_t position, std::uint32_t stream_time) {
    if (previous_shown_) last_interval_ = position - last_position_;
    last_position_ = position;
    return static_cast<std::uint32_t>(stream_time - position) > last_interval_;
  }
  void shown(bool yes) { previous_shown_ = yes; }
  std::uint32_t last_interval() const { return last_interval_; }

  // A shown frame waits until the sound has nearly reached its time.
  static bool moment_reached(std::uint32_t position, std::uint32_t frame_time) {
    return position + 2016u >= frame_time;
  }

 private:
  std::uint32_t last_interval_ = 0;
  std::uint32_t last_position_ = 0;
  bool previous_shown_ = false;
};

// Pacing by the queue: a frame is shown only while more than four buffers are queued.
inline bool queue_allows_frame(int queued) { return queued > 4; }

}  // namespace psx::zorvel
