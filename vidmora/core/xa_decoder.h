// Vidmora's decoding of one XA audio sector: 18 sound groups of 4-bit ADPCM into 4032
// 16-bit values (mono samples, or left/right pairs), with 16.16 filter coefficients and
// histories at twice the sample scale.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "formats/sector.h"
#include "formats/xa_adpcm.h"

namespace psx::vidmora {

inline constexpr std::size_t kDecodedSamples = xa::kSamplesPerSector;  // 4032

struct AdpcmHistory {
  struct Channel {
    std::int32_t s1 = 0;
    std::int32_t s2 = 0;
  };
  Channel left;  // also the mono channel
  Channel right;
};

using DecodedAudio = std::array<std::int16_t, kDecodedSamples>;

// 1 when `sector` is an audio sector of the track (exact submode 0x64, its channel and
// file) and was decoded into `out`; 0 otherwise, leaving `out` as it was.
int decode_audio_sector(const RawSector& sector, std::uint8_t channel, std::uint8_t file,
                        AdpcmHistory& history, DecodedAudio& out);

// One sample of a sound unit: nibble (-8..7), shift (low 4 bits of the parameter) and
// filter (bits 4-5). Returns the output; updates the history.
std::int16_t decode_adpcm_sample(int nibble, int shift, int filter, AdpcmHistory::Channel& h);

}  // namespace psx::vidmora
