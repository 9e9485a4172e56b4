/*
 * Turns 16-bit PCM into XA ADPCM sectors by search: each unit of 28 samples is tried with the
 * filters and ranges in turn, and the try with the least squared error is kept. Whole sounds in
 * memory and sounds pulled from a reader one sector at a time both end in encode_sector(), which
 * picks the units and packs them into groups. What ties the steps together is the decoder history:
 * a unit starts from the state its channel's previous unit ended in, also across sector borders,
 * so units and sectors must be encoded in playing order.
 */
#include "authoring/xa_encoder.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace psx::authoring {

namespace {

using psx::xa::kSamplesPerUnit;
using psx::xa::kUnitsPerGroup;
constexpr int kXaFilters = 4;  // filter 4 belongs to the 16-byte blocks only
constexpr int kMaxRange = 12;

struct UnitChoice {
  std::uint8_t parameter = 0;  // range in bits 0-3, filter in bits 4-7
  std::array<std::int8_t, kSamplesPerUnit> nibbles{};
  XaEncoder::History end;
  // Stays at the maximum for an abandoned try, so such a try can never win in best_unit(); `end`
  // is not set then either.
  std::int64_t error = std::numeric_limits<std::int64_t>::max();
};

// A decoder whose history saturates would part ways with the reference decoder; values
// that need saturating are only taken when nothing else is possible.
constexpr std::int64_t kSaturationPenalty = std::int64_t{1} << 40;

// Tries one filter and range on 28 samples; `doubled` selects the mono decoder's
// history at twice the output scale. Gives up once the error passes `limit`.
UnitChoice try_unit(const std::int16_t* x, std::size_t stride, XaEncoder::History h, int filter, int range,
                    bool doubled, std::int64_t limit) {
  UnitChoice c;
  c.parameter = static_cast<std::uint8_t>((filter << 4) | range);
  const int scale = doubled ? 2 : 1;
  // A higher range means a finer step: in stereo range 0 steps by 4096 and range 12 by 1, in mono
  // by twice that.
  const std::int32_t step = scale << (12 - range);
  // The widest values that still divide to 16 bits without clamping; in mono 65535 / 2 gives 32767
  // and -65537 / 2 gives -32768, as division truncates toward zero.
  const std::int32_t hi = 32767 * scale + (scale - 1);
  const std::int32_t lo = -32768 * scale - (scale - 1);
  std::int64_t error = 0;
  for (int j = 0; j < kSamplesPerUnit; ++j) {
    const std::int32_t target = x[j * stride];
    const auto& k = psx::xa::kFilters256[static_cast<std::size_t>(filter)];
    const std::int32_t p = (h.s1 * k.k0 + h.s2 * k.k1) >> 8;
    // The ideal nibble lies between n0 and n0 + 1, so only these two are tried. With p = 0, step
    // 16 and target 100 in stereo, n0 is 6: 96 misses by 4 and 112 by 12, so 6 wins.
    const auto n0 = static_cast<std::int32_t>(std::floor(static_cast<double>(target * scale - p) / step));
    std::int64_t best_e = std::numeric_limits<std::int64_t>::max();
    std::int32_t best_n = 0, best_new = 0;
    for (std::int32_t n = n0; n <= n0 + 1; ++n) {
      const std::int32_t nib = std::clamp(n, -8, 7);
      const std::int32_t value = p + nib * step;
      const std::int32_t out = std::clamp(value / scale, -32768, 32767);
      std::int64_t e = static_cast<std::int64_t>(out - target) * (out - target);
      // One penalty outweighs the plain squared error of a whole unit (at most 28 * 65535^2, about
      // 2^37), so a try without saturation beats any with it.
      if (value > hi || value < lo) e += kSaturationPenalty;
      if (e < best_e) {
        best_e = e;
        best_n = nib;
        best_new = value;
      }
    }
    c.nibbles[j] = static_cast<std::int8_t>(best_n);
    h.s2 = h.s1;
    // The history keeps the value before division and clamping, at the decoder's own scale.
    h.s1 = best_new;
    error += best_e;
    if (error >= limit) return c;
  }
  c.end = h;
  c.error = error;
  return c;
}

// The first try has no real limit and so completes, which means a full unit is always returned. On
// equal error the earlier filter and range stay, and silence after a zero history ends at once
// with parameter 0.
UnitChoice best_unit(const std::int16_t* x, std::size_t stride, const XaEncoder::History& h, bool doubled) {
  UnitChoice best;
  for (int filter = 0; filter < kXaFilters; ++filter) {
    for (int range = 0; range <= kMaxRange; ++range) {
      UnitChoice c = try_unit(x, stride, h, filter, range, doubled, best.error);
      if (c.error < best.error) best = c;
      if (best.error == 0) return best;
    }
  }
  return best;
}

void store_group(std::uint8_t* g, const std::array<UnitChoice, kUnitsPerGroup>& units) {
  for (int u = 0; u < 4; ++u) {
    // Each parameter byte is stored twice: units 0-3 at bytes 0-3 and 4-7, units 4-7 at 8-11 and
    // 12-15.
    g[u] = g[4 + u] = units[u].parameter;
    g[8 + u] = g[12 + u] = units[4 + u].parameter;
  }
  for (int j = 0; j < kSamplesPerUnit; ++j) {
    for (int i = 0; i < 4; ++i) {
      const auto low = static_cast<std::uint8_t>(units[2 * i].nibbles[j] & 0x0F);
      const auto high = static_cast<std::uint8_t>(units[2 * i + 1].nibbles[j] & 0x0F);
      // Samples are interleaved by unit: sample 1 of unit 5 goes to the high half of byte 16 + 4 +
      // 2 = 22.
      g[16 + 4 * j + i] = static_cast<std::uint8_t>(low | (high << 4));
    }
  }
}

}  // namespace

XaSectorData XaEncoder::encode_sector(std::span<const std::int16_t> samples) {
  std::array<std::int16_t, psx::xa::kSamplesPerSector> in{};  // all channels
  std::copy_n(samples.begin(), std::min(samples.size(), in.size()), in.begin());

  // Zeroed because the groups fill only 18 * 128 = 2304 bytes; the last 20 must stay zero.
  XaSectorData out{};
  std::array<UnitChoice, kUnitsPerGroup> units;
  for (std::size_t g = 0; g < psx::xa::kGroupsPerSector; ++g) {
    for (int u = 0; u < kUnitsPerGroup; ++u) {
      if (stereo_) {
        // Even units are the left channel, odd units the right; pair i holds frames
        // 28 i .. 28 i + 27 of the group.
        const int channel = u & 1;
        // For example, group 1, unit 3 starts at (112 + 28) * 2 + 1 = 281, and stride 2 skips the
        // other channel.
        const std::size_t first = (g * 112 + static_cast<std::size_t>(u >> 1) * 28) * 2 + channel;
        units[u] = best_unit(in.data() + first, 2, history_[channel], false);
        history_[channel] = units[u].end;
      } else {
        const std::size_t first = g * 224 + static_cast<std::size_t>(u) * 28;
        units[u] = best_unit(in.data() + first, 1, history_[0], true);
        history_[0] = units[u].end;
      }
    }
    store_group(out.data() + g * psx::xa::kSoundGroupSize, units);
  }
  return out;
}

std::vector<XaSectorData> encode_xa_track(const PcmAudio& pcm, XaFormat format) {
  std::vector<XaSectorData> sectors;
  // An empty result also stands for an unusable format or a channel count that differs from it.
  if (!format.valid() || pcm.channels != format.channels()) return sectors;
  const std::size_t per_sector = psx::xa::kSamplesPerSector;
  XaEncoder encoder(format.stereo);
  for (std::size_t at = 0; at < pcm.samples.size(); at += per_sector) {
    const std::size_t n = std::min(per_sector, pcm.samples.size() - at);
    sectors.push_back(encoder.encode_sector(std::span(pcm.samples).subspan(at, n)));
  }
  return sectors;
}

XaTrackEncoder::XaTrackEncoder(const PcmAudio& pcm, XaFormat format, std::uint64_t sectors)
    : XaTrackEncoder(std::make_unique<MemoryPcmReader>(pcm), format, sectors) {}

XaTrackEncoder::XaTrackEncoder(std::unique_ptr<PcmReader> pcm, XaFormat format, std::uint64_t sectors)
    : reader_(in_format(std::move(pcm), format.sample_rate, format.channels())),
      encoder_(format.stereo),
      sectors_(sectors) {}

// Short reads are gathered until the sector is full; at the end of the sound or on a read failure
// the zeros left in `chunk` become silence. The order of indexes is checked by the assert only,
// and sectors_ does not stop the calls.
XaSectorData XaTrackEncoder::sector([[maybe_unused]] std::uint64_t index) {
  assert(index == next_);
  ++next_;
  std::array<std::int16_t, psx::xa::kSamplesPerSector> chunk{};
  const auto channels = static_cast<std::size_t>(reader_->channels());
  std::span<std::int16_t> rest(chunk);
  while (rest.size() >= channels) {
    const std::size_t frames = reader_->read(rest);
    if (frames == 0) break;
    rest = rest.subspan(frames * channels);
  }
  return encoder_.encode_sector(chunk);
}

}  // namespace psx::authoring
