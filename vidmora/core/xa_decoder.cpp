/*
 * Turns one raw audio sector into 16-bit samples. The sector decoder walks the sound groups unit
 * by unit and hands each nibble to the sample decoder, which adds a prediction from the channel's
 * two previous values. The caller owns that history and must pass it on from sector to sector in
 * playing order.
 */
#include "vidmora/core/xa_decoder.h"

#include <algorithm>

#include "vidmora/core/sector_tests.h"

namespace psx::vidmora {
namespace {

// The XA filter pairs in 16.16 fixed point: 0.9375, 1.796875 / -0.8125, 1.53125 / -0.859375.
constexpr std::int64_t kK0[4] = {0, 61440, 117760, 100352};
constexpr std::int64_t kK1[4] = {0, 0, -53248, -56320};

}  // namespace

std::int16_t decode_adpcm_sample(int nibble, int shift, int filter, AdpcmHistory::Channel& h) {
  const auto t1 = static_cast<std::int32_t>((kK0[filter] * h.s1) >> 16);
  const auto t2 = static_cast<std::int32_t>((kK1[filter] * h.s2) >> 16);
  // Shifts above 12 never occur in valid streams; they are held at 12.
  const int left = 12 - std::min(shift, 12);
  // Values are kept at twice the output scale: nibble 1 with shift 0 gives 2 x 4096 = 8192 and
  // returns 4096.
  const std::int32_t v = t1 + t2 + 2 * (nibble * (1 << left));
  h.s2 = h.s1;
  h.s1 = v;
  return static_cast<std::int16_t>(std::clamp(v / 2, -32768, 32767));
}

int decode_audio_sector(const RawSector& sector, std::uint8_t channel, std::uint8_t file,
                        AdpcmHistory& history, DecodedAudio& out) {
  // A rejected sector leaves both `out` and the history untouched.
  if (!is_track_audio_sector(sector, channel, file)) return 0;
  const bool stereo = (sector.bytes[19] & 0x01) != 0;
  std::size_t o = 0;
  for (int g = 0; g < xa::kGroupsPerSector; ++g) {
    const xa::XaSoundGroup group(std::span<const std::uint8_t, xa::kSoundGroupSize>(
        sector.bytes.data() + xa::kSoundGroupsOffset + xa::kSoundGroupSize * static_cast<std::size_t>(g),
        xa::kSoundGroupSize));
    if (stereo) {
      for (int pair = 0; pair < 4; ++pair) {
        const auto pl = group.parameter(2 * pair);
        const auto pr = group.parameter(2 * pair + 1);
        for (int j = 0; j < xa::kSamplesPerUnit; ++j) {
          // The mask keeps the filter within the four-entry tables. Left and right alternate in
          // the output, each with its own history.
          out[o++] = decode_adpcm_sample(group.sample(2 * pair, j), pl.range, pl.filter & 3, history.left);
          out[o++] =
              decode_adpcm_sample(group.sample(2 * pair + 1, j), pr.range, pr.filter & 3, history.right);
        }
      }
    } else {
      // Mono plays the units one after another, all on the left history.
      for (int unit = 0; unit < xa::kUnitsPerGroup; ++unit) {
        const auto p = group.parameter(unit);
        for (int j = 0; j < xa::kSamplesPerUnit; ++j)
          out[o++] = decode_adpcm_sample(group.sample(unit, j), p.range, p.filter & 3, history.left);
      }
    }
  }
  return 1;
}

}  // namespace psx::vidmora
