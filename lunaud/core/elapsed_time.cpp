#include "lunaud/core/elapsed_time.h"

#include <cstdio>

namespace psx::lunaud {

// Minutes are not carried into hours: 3725 seconds gives "62:05".
std::string format_elapsed(std::uint32_t seconds) {
  char text[24];
  std::snprintf(text, sizeof text, "%02u:%02u", seconds / 60, seconds % 60);
  return text;
}

}  // namespace psx::lunaud
