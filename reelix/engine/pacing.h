// The playback clock's arithmetic: the playing speed is numerator / denominator frames
// per second, numerator = frame rate x 2990 and denominator = rate divisor x 3000, so a
// 15 frames-per-second movie plays at 14.95. Single precision, truncated, as the engine
// has always counted; the idle driver, the timer tick and the next-due time share it.
#pragma once

#include <cstdint>

namespace psx::reelix {

inline constexpr float kRateNumeratorScale = 2990.0f;
inline constexpr float kRateDenominatorScale = 3000.0f;

struct PlayingSpeed {
  float numerator = 15.0f * kRateNumeratorScale;
  float denominator = kRateDenominatorScale;

  static PlayingSpeed of(int frame_rate, int rate_divisor) {
    return {static_cast<float>(frame_rate) * kRateNumeratorScale,
            static_cast<float>(rate_divisor) * kRateDenominatorScale};
  }
  // trunc(frames x 1000 x denominator / numerator): the time of frame `frames` from the start.
  std::int64_t ms_for_frames(std::int64_t frames) const {
    return static_cast<std::int64_t>(static_cast<float>(frames) * 1000.0f * denominator / numerator);
  }
  // trunc(elapsed x numerator / denominator x 0.001): the frame due `elapsed` ms after the start.
  std::uint32_t frame_due(std::uint32_t elapsed) const {
    const float frames_k = static_cast<float>(elapsed) * numerator / denominator;
    return static_cast<std::uint32_t>(static_cast<double>(frames_k) * 0.001);
  }
  // The first elapsed time at which frame `frame` is due (frame_due never decreases).
  std::uint32_t first_ms_due(std::uint32_t frame) const {
    const std::int64_t estimate = ms_for_frames(frame);
    std::uint32_t ms = estimate < 0              ? 0
                       : estimate > 0xFFFFFFFFll ? 0xFFFFFFFFu
                                                 : static_cast<std::uint32_t>(estimate);
    // The estimate rounds differently from frame_due by a few milliseconds at most.
    for (int n = 0; n < 4096 && ms < 0xFFFFFFFFu && frame_due(ms) < frame; ++n) ++ms;
    for (int n = 0; n < 4096 && ms > 0 && frame_due(ms - 1) >= frame; ++n) --ms;
    return ms;
  }
};

}  // namespace psx::reelix
