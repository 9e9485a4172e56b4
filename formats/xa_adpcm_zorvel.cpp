#include "formats/xa_adpcm_zorvel.h"

#include <algorithm>

#include "formats/xa_adpcm.h"

namespace psx::xa::zorvel {
namespace {

struct UnitPredictor {
  xa::Filter k;  // 1/256 units
  int shift;
};

// Only bits 4-5 select the filter, so every parameter byte names one of the four XA
// filters. Ranges 13-15 do not occur in valid groups; their shift stops at 0.
UnitPredictor unit_predictor(const xa::XaSoundGroup& group, int unit) {
  const xa::SoundParameter p = group.parameter(unit);
  return {xa::kFilters256[static_cast<std::size_t>(p.filter & 0x3)], std::max(12 - p.range, 0)};
}

// s = (nibble << shift) + ((K0 s1 + K1 s2) >> 8) in 32 bits. The history is never clamped,
// so a hostile stream can overflow it: sums wrap as 32-bit arithmetic does.
std::int16_t decode_sample(AdpcmHistory& h, const UnitPredictor& p, int nibble) {
  const std::uint32_t predicted = static_cast<std::uint32_t>(h.s1) * static_cast<std::uint32_t>(p.k.k0) +
                                  static_cast<std::uint32_t>(h.s2) * static_cast<std::uint32_t>(p.k.k1);
  const std::uint32_t s = static_cast<std::uint32_t>(nibble * (1 << p.shift)) +
                          static_cast<std::uint32_t>(static_cast<std::int32_t>(predicted) >> 8);
  h.s2 = h.s1;
  h.s1 = static_cast<std::int32_t>(s);
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(h.s1, -32768, 32767));
}

}  // namespace

void decode_audio_sector(std::span<const std::uint8_t, kSoundGroupsSize> groups, int channels,
                         SoundHistory& history, std::span<std::int16_t, kSamplesPerSector> out) {
  std::int16_t* o = out.data();
  for (int g = 0; g < xa::kGroupsPerSector; ++g) {
    const xa::XaSoundGroup group(
        groups.subspan(static_cast<std::size_t>(g) * xa::kSoundGroupSize).first<xa::kSoundGroupSize>());
    if (channels == 2) {
      for (int pair = 0; pair < xa::kUnitsPerGroup / 2; ++pair) {
        const UnitPredictor left = unit_predictor(group, 2 * pair);
        const UnitPredictor right = unit_predictor(group, 2 * pair + 1);
        for (int k = 0; k < xa::kSamplesPerUnit; ++k) {
          *o++ = decode_sample(history.left, left, group.sample(2 * pair, k));
          *o++ = decode_sample(history.right, right, group.sample(2 * pair + 1, k));
        }
      }
    } else {
      for (int unit = 0; unit < xa::kUnitsPerGroup; ++unit) {
        const UnitPredictor p = unit_predictor(group, unit);
        for (int k = 0; k < xa::kSamplesPerUnit; ++k)
          *o++ = decode_sample(history.left, p, group.sample(unit, k));
      }
    }
  }
}

}  // namespace psx::xa::zorvel
