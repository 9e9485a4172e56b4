// The ".krz" file that spares a movie a second analysis. Little-endian 32-bit integers:
//   "KRZ_" "120j", total sectors, frame rate, frame count N,
//   32 x CRC-16/X-25 of the movie's first 32 sectors (low 16 bits),
//   N frame starts, N frame positions.
// A cache is used only when its header, its 32 sector checks and its tables all hold, and
// sampled frames of the table begin where it says in the movie. The layout has no room for
// more, so another file of the same name, size and first sectors can still pass when it
// differs only between the samples; the conversion then finds its frame table wrong and
// removes the cache (MovieAnalysis::cache_file).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "vidmora/core/analysis.h"
#include "vidmora/core/front_end.h"

namespace psx::vidmora {

inline constexpr int kCacheCheckedSectors = 32;
// Frames whose start is read back before a cache is used (a seek each on a drive).
inline constexpr std::int32_t kCacheCheckedFrames = 16;
inline constexpr std::size_t kCacheHeaderSize = 20 + 4 * kCacheCheckedSectors;  // 148

// CRC-16/X-25: reflected 0x8408, initial 0xFFFF, result complemented.
std::uint16_t crc16_x25(std::span<const std::uint8_t> bytes);

// The title up to its first dot, then ".krz", in `folder`.
std::filesystem::path cache_path(const std::filesystem::path& folder, const std::string& title);

enum class CacheRead { Used, NotUsed, SeekFailed, ReadFailed };

// Checks the cache file against the open movie and fills the frame table, count and rate.
// A failed rewind or sector read is shown (analysis texts) and the cache is not used.
CacheRead read_cache(const std::filesystem::path& path, MovieInput& input, MovieAnalysis& analysis,
                     FrontEnd& front);

// Writes the cache; false when the file cannot be made (callers skip it silently). The
// input is rewound before the sector checks are computed.
bool write_cache(const std::filesystem::path& path, MovieInput& input, const MovieAnalysis& analysis);

}  // namespace psx::vidmora
