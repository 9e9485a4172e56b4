// The ordered list of movies the player walks: each entry a path with a start and an end
// value, whose meaning depends on the kind of source (see movie_source.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace psx::reelix {

struct MovieEntry {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::string path;
  bool operator==(const MovieEntry&) const = default;
};

using Playlist = std::vector<MovieEntry>;

}  // namespace psx::reelix
