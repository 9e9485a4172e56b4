// The frame index on disk: "STRINFO" and a zero byte, the frame count and the audio
// sector count (u32 little-endian), then one u32 per frame.
#pragma once

#include <string>
#include <string_view>

#include "zorvel/core/frame_index.h"

namespace psx::zorvel {

inline constexpr std::size_t kSifHeaderSize = 16;

// The stream path with the extension of its file name replaced by ".SIF" (appended when
// the name has none).
std::string sif_path_for(std::string_view stream_path);

// Loads count, audio sector count and table. A missing file, a wrong signature, a count
// above the table's capacity or a table shorter than the count leave `index` untouched.
bool load_sif(const std::string& path, FrameIndex& index);
// Creates or replaces the file atomically; false when it could not be written.
bool write_sif(const std::string& path, const FrameIndex& index);

}  // namespace psx::zorvel
