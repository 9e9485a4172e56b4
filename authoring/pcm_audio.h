// 16-bit PCM sound in memory, the input of the XA encoder and the contents of WAV files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace psx::authoring {

struct PcmAudio {
  int sample_rate = 0;
  int channels = 0;                   // 1 or 2
  std::vector<std::int16_t> samples;  // interleaved left, right for stereo

  std::size_t frames() const {
    return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0;
  }
};

// Linear-interpolation resampling and channel mapping (mono is copied to both sides,
// stereo is averaged). Returns the input itself when rate and channels already match.
PcmAudio convert_pcm(const PcmAudio& in, int sample_rate, int channels);

}  // namespace psx::authoring
