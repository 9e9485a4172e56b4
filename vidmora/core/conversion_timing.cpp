/*
 * Works out the length and rate of the output, then steps through the movie's frames and sound one
 * output frame at a time. The chooser and the resampler both keep running positions, so their
 * calls must follow output order without gaps or repeats.
 */
#include "vidmora/core/conversion_timing.h"

#include <algorithm>
#include <utility>

namespace psx::vidmora {

int frame_rate_of_setting(int setting) {
  static constexpr int kRates[8] = {0, 30, 24, 20, 15, 12, 10, 0};
  return setting >= 0 && setting < 8 ? kRates[setting] : 0;
}

OutputTiming output_timing(const MovieAnalysis& analysis, ConvertMode mode, int frame_rate_setting) {
  OutputTiming t;
  const int imposed = frame_rate_of_setting(frame_rate_setting);
  t.frame_rate = imposed ? imposed : analysis.frame_rate;
  // The extra frame comes from FrameChooser::next(), which shows movie frame 0 for both output
  // frame 0 and output frame 1.
  t.output_frames = static_cast<std::int64_t>(analysis.frame_count) + 1;
  if (mode == ConvertMode::Vedud || frame_rate_setting == kFrameRateVariable) {
    t.sector_timed = true;
    t.frame_rate = 30;
    // 150 sectors a second at double speed.
    const std::int64_t span =
        static_cast<std::int64_t>(analysis.pos_at(analysis.frame_count - 1)) - analysis.pos_at(0);
    // A span of 1500 sectors lasts 10 seconds and gives 301 frames, counting both ends.
    t.output_frames = span * 30 / 150 + 1;
  }
  return t;
}

std::int32_t FrameChooser::next() {
  const std::int64_t i = output_index_++;
  if (i == 0) return 0;
  if (timing_.sector_timed) {
    // The sum is in 1/256 sectors. At rate 30 it grows by 1280, or 5 sectors; with frames at
    // positions 0, 10 and 20, the outputs show 0, 1, 1, 2, 2.
    sum_ += 38400 / timing_.frame_rate;  // 150 x 256 / rate
    const std::int64_t target = sum_ / 256;
    const std::int32_t n = analysis_.frame_count;
    const std::int32_t origin = analysis_.pos_at(0);
    // Positions never decrease, so the search goes on from the last choice.
    while (k_ < n && analysis_.frames.pos[static_cast<std::size_t>(k_)] - origin < target) ++k_;
    current_ = k_;
  }
  const std::int32_t shown = std::max<std::int32_t>(0, std::min(current_, analysis_.frame_count - 1));
  ++current_;
  return shown;
}

SoundResampler::SoundResampler(const AudioTrack& track, int frame_rate, std::int32_t total_sectors,
                               AudioSectorFetch fetch)
    : fetch_(std::move(fetch)),
      samples_per_frame_(frame_rate > 0 ? 44100 / frame_rate : 0),
      channels_(track.channels),
      step_(static_cast<std::uint32_t>(track.rate * 65536LL / 44100)),
      lead_in_(static_cast<std::int64_t>(track.first) * 44100 / 150),
      next_sector_(track.first + track.interval),
      interval_(track.interval),
      total_(total_sectors) {
  load(track.first);
}

void SoundResampler::load(std::int32_t sector) {
  // A sector outside the movie is not fetched; it becomes silence, like one that fails to decode.
  if (sector < 0 || sector >= total_ || !fetch_(sector, decoded_)) decoded_.fill(0);
}

void SoundResampler::produce(std::span<std::int16_t> out) {
  std::size_t o = 0;
  for (int s = 0; s < samples_per_frame_; ++s) {
    // 16.16 fixed point: a 37800 Hz track has step 56173, so the read position moves on by one in
    // about six of seven output samples.
    fraction_ += step_;
    const std::uint32_t advance = fraction_ >> 16;
    fraction_ &= 0xFFFF;
    if (lead_in_ > 0) {
      for (int c = 0; c < channels_; ++c) out[o++] = 0;
      --lead_in_;
      continue;
    }
    for (int c = 0; c < channels_; ++c) out[o++] = decoded_[read_ + static_cast<std::size_t>(c)];
    read_ += advance * static_cast<std::size_t>(channels_);
    if (read_ > kDecodedSamples - 1) {
      read_ = 0;
      // Without a second audio sector the sound has ended after the first.
      if (interval_ > 0) {
        load(next_sector_);
        // Advances even if the load failed, so later sectors keep their place in time.
        next_sector_ += interval_;
      } else {
        decoded_.fill(0);
      }
    }
  }
}

}  // namespace psx::vidmora
