// Gathering one compressed frame: from the next video sector on, the 2016-byte payloads
// of as many sectors as the frame's sector count asks for. One non-video sector between
// two video sectors is stepped over and the sector after it taken as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/sector.h"
#include "vidmora/core/movie_input.h"

namespace psx::vidmora {

// Frames claiming more sectors than this are cut there.
inline constexpr std::size_t kMaxFrameSectors = 256;
inline constexpr std::size_t kFrameBufferSize = kMaxFrameSectors * kVideoPayloadSize;  // 516096

using FrameBuffer = std::span<std::uint8_t, kFrameBufferSize>;

struct GatherResult {
  int code = 1;           // 1; -2 no video sector within 32 sectors; -3 read failure
  std::size_t bytes = 0;  // payload bytes written into the buffer by this call
  int skipped = 0;        // sectors read before the first video sector
};

GatherResult gather_frame(MovieInput& input, FrameBuffer buffer);

}  // namespace psx::vidmora
