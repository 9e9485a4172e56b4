// Zorvel's XA ADPCM arithmetic (Lunaud plays with it too): 4-bit sound groups decoded with the
// histories kept at output scale in both channel modes (in mono this differs from the
// reference mono decoder, whose histories are doubled), the filter taken from bits 4-5 of
// the parameter byte, the history unclamped and only the output clamped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/xa_adpcm.h"

namespace psx::xa::zorvel {

// Sample frames one audio sector plays for: 2016 stereo pairs or 4032 mono samples.
constexpr std::uint32_t samples_per_sector(int channels) { return channels == 2 ? 2016u : 4032u; }

struct AdpcmHistory {
  std::int32_t s1 = 0;  // newest
  std::int32_t s2 = 0;
};

// Carried across sectors; reset when the wave device is opened.
struct SoundHistory {
  AdpcmHistory left;  // also the mono channel
  AdpcmHistory right;
  void reset() { *this = SoundHistory{}; }
};

// The 18 groups of one audio sector into 4032 values: 2016 interleaved left/right frames
// when `channels` is 2, else 4032 mono samples.
void decode_audio_sector(std::span<const std::uint8_t, kSoundGroupsSize> groups, int channels,
                         SoundHistory& history, std::span<std::int16_t, kSamplesPerSector> out);

}  // namespace psx::xa::zorvel
