#include "authoring/pcm_audio.h"

#include <algorithm>
#include <cmath>

namespace psx::authoring {

namespace {

// The value of `channel` (0 left, 1 right) at input frame `i` after channel mapping.
double mapped_sample(const PcmAudio& in, std::size_t i, int channel, int out_channels) {
  const std::int16_t* f = in.samples.data() + i * static_cast<std::size_t>(in.channels);
  if (in.channels == out_channels) return f[channel];
  if (in.channels == 1) return f[0];
  return (f[0] + f[1]) / 2.0;
}

}  // namespace

PcmAudio convert_pcm(const PcmAudio& in, int sample_rate, int channels) {
  if (in.sample_rate == sample_rate && in.channels == channels) return in;
  PcmAudio out;
  out.sample_rate = sample_rate;
  out.channels = channels;
  const std::size_t in_frames = in.frames();
  if (in_frames == 0 || in.sample_rate <= 0 || sample_rate <= 0 || channels < 1 || channels > 2) {
    return out;
  }
  const auto out_frames = static_cast<std::size_t>(
      (static_cast<unsigned long long>(in_frames) * sample_rate + in.sample_rate - 1) / in.sample_rate);
  out.samples.resize(out_frames * static_cast<std::size_t>(channels));
  const double step = static_cast<double>(in.sample_rate) / sample_rate;
  for (std::size_t o = 0; o < out_frames; ++o) {
    const double pos = static_cast<double>(o) * step;
    const auto i0 = std::min(static_cast<std::size_t>(pos), in_frames - 1);
    const std::size_t i1 = std::min(i0 + 1, in_frames - 1);
    const double w = pos - static_cast<double>(i0);
    for (int c = 0; c < channels; ++c) {
      const double v = mapped_sample(in, i0, c, channels) * (1 - w) + mapped_sample(in, i1, c, channels) * w;
      out.samples[o * channels + c] = static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
    }
  }
  return out;
}

}  // namespace psx::authoring
