// The figures of the conversion status window: the frame being converted out of the
// movie's frames, the time elapsed, and the whole time expected once it can be told.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace psx::vidmora {

// "%5d / %5d".
std::string now_frame_text(std::int64_t current, std::int64_t frames);
// " %02d : %02d : %02d" of hours, minutes and seconds.
std::string clock_text(std::int64_t seconds);
// trunc(seconds / current x frames), once more than 4 seconds have passed and the current
// frame is above 0.
std::optional<std::int64_t> expected_seconds(std::int64_t seconds, std::int64_t current, std::int64_t frames);

inline constexpr const char* kNoFrameText = "----- / -----";
inline constexpr const char* kNoClockText = " -- : -- : --";

}  // namespace psx::vidmora
