// Reads the frames of the first movie of a stream file, in order, with the audio sectors met
// on the way: the road `frames` and `audio` share.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/stream_input.h"
#include "formats/frame_assembly.h"

namespace psx::cli {

struct MovieInfo {
  MovieIdentity identity;
  std::uint64_t first_video_sector = 0;
  int width = 0;
  int height = 0;
};

// Finds the first video sector of the file.
std::optional<MovieInfo> find_first_movie(StreamReader& reader);

// Picture size from the first frame when the sector header gives none: the first i (1..39)
// that divides the macroblock count with A / i < i gives 16 i x 16 (A / i); else 320 x 224.
void guess_picture_size(std::span<const std::uint8_t> frame, std::size_t frame_size, int& width, int& height);

}  // namespace psx::cli
