/*
 * Formats the status window's counters and estimates a run's whole length by scaling the elapsed
 * time: 10 seconds at frame 50 of 200 give 40.
 */
#include "vidmora/core/status_figures.h"

#include <cstdio>

namespace psx::vidmora {

std::string now_frame_text(std::int64_t current, std::int64_t frames) {
  char t[48];
  std::snprintf(t, sizeof t, "%5lld / %5lld", static_cast<long long>(current),
                static_cast<long long>(frames));
  return t;
}

std::string clock_text(std::int64_t seconds) {
  char t[48];
  // Hours are not wrapped into days: 90000 seconds show as 25 hours.
  std::snprintf(t, sizeof t, " %02lld : %02lld : %02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds % 3600 / 60), static_cast<long long>(seconds % 60));
  return t;
}

std::optional<std::int64_t> expected_seconds(std::int64_t seconds, std::int64_t current,
                                             std::int64_t frames) {
  // This also keeps a zero frame out of the division below.
  if (seconds <= 4 || current <= 0) return std::nullopt;
  return static_cast<std::int64_t>(static_cast<double>(seconds) / static_cast<double>(current) *
                                   static_cast<double>(frames));
}

}  // namespace psx::vidmora
