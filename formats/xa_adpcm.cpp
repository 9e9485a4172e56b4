#include "formats/xa_adpcm.h"

#include <algorithm>
#include <cassert>

namespace psx::xa {
namespace {

// Filter and shift of one sound unit. Filters beyond the table and ranges above 12 do not
// occur in valid streams: such a filter acts as filter 0 and the shift stops at 0.
struct Predictor {
  Filter k;
  int shift;
};
Predictor predictor_for(SoundParameter p, const std::array<Filter, 5>& filters, int filter_count) {
  return {p.filter < filter_count ? filters[p.filter] : filters[0], std::max(12 - p.range, 0)};
}
Predictor reference_predictor(SoundParameter p) {
  return predictor_for(p, kFilters256, static_cast<int>(kFilters256.size()));
}
Predictor accelerated_predictor(SoundParameter p) {
  return predictor_for(p, kFilters64, kAcceleratedFilterCount);
}

std::int16_t clamp16(std::int32_t v) {
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, -32768, 32767));
}

// The reference histories are 32-bit and unclamped, so a hostile stream can overflow
// them; the sums wrap modulo 2^32 (in unsigned) as 32-bit arithmetic does.
std::int32_t wrapping_add(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t predict_reference(const History& h, const Filter& k) {
  const std::uint32_t sum = static_cast<std::uint32_t>(h.s1) * static_cast<std::uint32_t>(k.k0) +
                            static_cast<std::uint32_t>(h.s2) * static_cast<std::uint32_t>(k.k1);
  return static_cast<std::int32_t>(sum) >> 8;
}
std::int32_t shifted(int nibble, const Predictor& p) { return nibble * (1 << p.shift); }

// Histories at twice the output scale; the output is halved toward zero.
std::int16_t decode_doubled(History& h, const Predictor& p, int nibble) {
  const std::int32_t v = wrapping_add(predict_reference(h, p.k), 2 * shifted(nibble, p));
  h.s2 = h.s1;
  h.s1 = v;
  return clamp16(v / 2);
}

std::int16_t decode_stereo_reference(History& h, const Predictor& p, int nibble) {
  const std::int32_t v = wrapping_add(predict_reference(h, p.k), shifted(nibble, p));
  h.s2 = h.s1;
  h.s1 = v;
  return clamp16(v);
}

// The accelerated histories while a group is decoded: the saturated 16-bit outputs held
// at full width, so the next product needs no sign extension.
struct Saturated {
  std::int32_t s1;
  std::int32_t s2;
  explicit Saturated(const History16& h) : s1(h.s1), s2(h.s2) {}
  explicit operator History16() const {
    return {static_cast<std::int16_t>(s1), static_cast<std::int16_t>(s2)};
  }
};

// 16-bit histories with 1/64 coefficients: |s x k| < 2^22, no overflow before saturation.
// The sample joins the sum before the shift (a multiple of 64 passes through it unchanged),
// and the rare saturation is a branch, so only one product, one add and the shift wait for
// the previous output.
std::int16_t decode_stereo_accelerated(Saturated& h, const Predictor& p, int nibble) {
  const std::int32_t independent = h.s2 * p.k.k1 + (nibble << (p.shift + 6));
  std::int32_t v = (h.s1 * p.k.k0 + independent) >> 6;
  if (static_cast<std::uint32_t>(v + 32768) > 0xFFFFu) [[unlikely]]
    v = v < 0 ? -32768 : 32767;
  h.s2 = h.s1;
  h.s1 = v;
  return static_cast<std::int16_t>(v);
}

// The histories are copied into locals of type Local for the group: the 16-bit ones share
// the output's type, so stores to `out` would otherwise force them through memory on
// every sample.
template <class Local, class Channel, class Decode>
void decode_group_pairs(const XaSoundGroup& group, Channel& left, Channel& right,
                        std::span<std::int16_t, kSamplesPerGroup> out, Predictor (*predictor)(SoundParameter),
                        Decode decode) {
  Local l(left), r(right);
  for (int i = 0; i < kUnitsPerGroup / 2; ++i) {
    const Predictor pl = predictor(group.parameter(2 * i));
    const Predictor pr = predictor(group.parameter(2 * i + 1));
    std::int16_t* pair = out.data() + 2 * kSamplesPerUnit * i;
    for (int j = 0; j < kSamplesPerUnit; ++j, pair += 2) {
      pair[0] = decode(l, pl, group.sample(2 * i, j));
      pair[1] = decode(r, pr, group.sample(2 * i + 1, j));
    }
  }
  left = static_cast<Channel>(l);
  right = static_cast<Channel>(r);
}

}  // namespace

void decode_group_mono(const XaSoundGroup& group, History& h, std::span<std::int16_t, kSamplesPerGroup> out) {
  for (int u = 0; u < kUnitsPerGroup; ++u) {
    const Predictor p = reference_predictor(group.parameter(u));
    for (int j = 0; j < kSamplesPerUnit; ++j)
      out[u * kSamplesPerUnit + j] = decode_doubled(h, p, group.sample(u, j));
  }
}

void decode_group_stereo(const XaSoundGroup& group, History& left, History& right,
                         std::span<std::int16_t, kSamplesPerGroup> out) {
  decode_group_pairs<History>(group, left, right, out, reference_predictor, decode_stereo_reference);
}

void decode_group_stereo_accelerated(const XaSoundGroup& group, History16& left, History16& right,
                                     std::span<std::int16_t, kSamplesPerGroup> out) {
  decode_group_pairs<Saturated>(group, left, right, out, accelerated_predictor, decode_stereo_accelerated);
}

std::size_t decode_sound_groups(std::span<const std::uint8_t> groups, bool stereo, DecoderState& state,
                                std::span<std::int16_t, kSamplesPerSector> out,
                                StereoDecoder stereo_decoder) {
  if (groups.size() < kSoundGroupsSize) return 0;
  for (int g = 0; g < kGroupsPerSector; ++g) {
    const XaSoundGroup group(groups.subspan(kSoundGroupSize * g).first<kSoundGroupSize>());
    const auto pcm = out.subspan(kSamplesPerGroup * g).first<kSamplesPerGroup>();
    if (!stereo)
      decode_group_mono(group, state.left, pcm);
    else if (stereo_decoder == StereoDecoder::kAccelerated)
      decode_group_stereo_accelerated(group, state.accelerated_left, state.accelerated_right, pcm);
    else
      decode_group_stereo(group, state.left, state.right, pcm);
  }
  return kSamplesPerSector;
}

std::size_t decode_sector(std::span<const std::uint8_t> sector, bool stereo, DecoderState& state,
                          std::span<std::int16_t, kSamplesPerSector> out, StereoDecoder stereo_decoder) {
  if (sector.size() < kSoundGroupsOffset) return 0;
  return decode_sound_groups(sector.subspan(kSoundGroupsOffset), stereo, state, out, stereo_decoder);
}

void decode_block(std::span<const std::uint8_t, kBlockSize> block, History& h, std::span<std::int16_t> out,
                  std::size_t stride) {
  assert(out.size() > (kSamplesPerUnit - 1) * stride);
  const Predictor p = reference_predictor(SoundParameter::parse(block[0]));
  for (int j = 0; j < kSamplesPerUnit; ++j) {
    const std::uint8_t b = block[2 + j / 2];
    out[j * stride] = decode_doubled(h, p, nibble_value((j & 1) ? b >> 4 : b & 0x0Fu));
  }
}

std::size_t decode_block_sectors(std::span<const std::uint8_t> left_sector,
                                 std::span<const std::uint8_t> right_sector, DecoderState& state,
                                 std::span<std::int16_t, kBlockSectorPairSamples> out) {
  if (left_sector.size() < kBlockSectorSize || right_sector.size() < kBlockSectorSize) return 0;
  constexpr std::size_t kPairsPerBlock = 2 * kSamplesPerUnit;
  for (int b = 0; b < kBlocksPerSector; ++b) {
    const std::size_t at = kBlocksOffset + kBlockSize * b;
    const auto pcm = std::span<std::int16_t>(out).subspan(kPairsPerBlock * b);
    decode_block(left_sector.subspan(at).first<kBlockSize>(), state.left, pcm, 2);
    decode_block(right_sector.subspan(at).first<kBlockSize>(), state.right, pcm.subspan(1), 2);
  }
  return kBlockSectorPairSamples;
}

}  // namespace psx::xa
