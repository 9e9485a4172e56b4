// The playing time shown beside the views, counted from the sectors read: every
// `interleave` sectors carry one audio sector of the channel, worth 2016 stereo or 4032
// mono samples (here divided by 8 on both sides to keep the numbers small).
#pragma once

#include <cstdint>
#include <string>

namespace psx::lunaud {

inline std::uint32_t elapsed_seconds(std::uint32_t sector_counter, std::uint32_t interleave, bool stereo,
                                     std::uint32_t rate) {
  const std::uint64_t per_eighth = rate / 8;
  if (interleave == 0 || per_eighth == 0) return 0;
  const std::uint64_t eighths = std::uint64_t{sector_counter / interleave} * (stereo ? 252u : 504u);
  return static_cast<std::uint32_t>(eighths / per_eighth);
}

// "%02u:%02u", minutes first.
std::string format_elapsed(std::uint32_t seconds);

}  // namespace psx::lunaud
