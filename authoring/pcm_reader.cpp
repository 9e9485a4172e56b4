/*
 * Serves PCM in blocks from memory and converts rate and channel count on the fly.
 * ConvertingPcmReader pulls from the reader it owns into a sliding window, interpolates each
 * output frame between two neighbouring input frames, and drops input it has passed. Readers only
 * move forward, so one reader serves one pass.
 */
#include "authoring/pcm_reader.h"

#include <algorithm>
#include <cmath>

namespace psx::authoring {

namespace {
constexpr std::size_t kBlockFrames = 4096;
}  // namespace

std::size_t MemoryPcmReader::read(std::span<std::int16_t> out) {
  if (pcm_.channels <= 0) return 0;
  const auto ch = static_cast<std::size_t>(pcm_.channels);
  // Rounding down to a multiple of ch keeps a frame from being split between two calls.
  const std::size_t n = std::min(out.size() / ch * ch, pcm_.samples.size() - next_);
  std::copy_n(pcm_.samples.begin() + static_cast<std::ptrdiff_t>(next_), n, out.begin());
  next_ += n;
  return n / ch;
}

ConvertingPcmReader::ConvertingPcmReader(std::unique_ptr<PcmReader> in, int sample_rate, int channels)
    : in_(std::move(in)), rate_(sample_rate), channels_(channels) {
  in_frames_ = in_->channels() > 0 ? in_->frames() : 0;
  // Returning here leaves frames_ at 0, which makes read() give nothing, so step_ is never used
  // unset.
  if (in_frames_ == 0 || in_->sample_rate() <= 0 || rate_ <= 0 || channels_ < 1 || channels_ > 2) return;
  const auto in_rate = static_cast<unsigned long long>(in_->sample_rate());
  // Adding in_rate - 1 rounds up: 3 frames from 44100 to 37800 Hz are 2.57, so 3 are given.
  frames_ = (in_frames_ * static_cast<unsigned long long>(rate_) + in_rate - 1) / in_rate;
  step_ = static_cast<double>(in_->sample_rate()) / rate_;
}

double ConvertingPcmReader::mapped(std::uint64_t i, int c) const {
  const int in_channels = in_->channels();
  const std::int16_t* f = window_.data() + (i - window_first_) * static_cast<std::uint64_t>(in_channels);
  if (in_channels == channels_) return f[c];
  if (in_channels == 1) return f[0];
  return (f[0] + f[1]) / 2.0;
}

bool ConvertingPcmReader::hold_until(std::uint64_t last) {
  const auto in_channels = static_cast<std::size_t>(in_->channels());
  while (window_first_ + window_.size() / in_channels <= last) {
    const std::size_t held = window_.size();
    // The window grows by a block, then shrinks to what was really read, so its size tells how
    // many frames are held.
    window_.resize(held + kBlockFrames * in_channels);
    const std::size_t got = in_->read(std::span(window_).subspan(held));
    window_.resize(held + got * in_channels);
    if (got == 0) return false;
  }
  return true;
}

std::size_t ConvertingPcmReader::read(std::span<std::int16_t> out) {
  const auto ch = static_cast<std::size_t>(channels_);
  const std::size_t want = ch > 0 ? out.size() / ch : 0;
  std::size_t n = 0;
  for (; n < want && next_ < frames_; ++n, ++next_) {
    // Multiplying from next_ rather than adding step_ each time keeps rounding errors from piling
    // up and makes the result independent of block sizes.
    const double pos = static_cast<double>(next_) * step_;
    const std::uint64_t i0 = std::min(static_cast<std::uint64_t>(pos), in_frames_ - 1);
    // The last input frame is blended with itself. Two frames at double rate give positions 0,
    // 0.5, 1 and 1.5, and the last holds frame 1.
    const std::uint64_t i1 = std::min(i0 + 1, in_frames_ - 1);
    const double w = pos - static_cast<double>(i0);
    // Frames before i0 are never needed again.
    if (i0 - window_first_ >= kBlockFrames) {
      const auto drop =
          static_cast<std::ptrdiff_t>((i0 - window_first_) * static_cast<std::uint64_t>(in_->channels()));
      window_.erase(window_.begin(), window_.begin() + drop);
      window_first_ = i0;
    }
    if (!hold_until(i1)) break;
    for (int c = 0; c < channels_; ++c) {
      const double v = mapped(i0, c) * (1 - w) + mapped(i1, c) * w;
      out[n * ch + static_cast<std::size_t>(c)] =
          static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
    }
  }
  return n;
}

std::unique_ptr<PcmReader> in_format(std::unique_ptr<PcmReader> in, int sample_rate, int channels) {
  if (in->sample_rate() == sample_rate && in->channels() == channels) return in;
  return std::make_unique<ConvertingPcmReader>(std::move(in), sample_rate, channels);
}

PcmAudio read_all(PcmReader& in) {
  PcmAudio out;
  out.sample_rate = in.sample_rate();
  out.channels = in.channels();
  if (out.channels <= 0) return out;
  const auto ch = static_cast<std::size_t>(out.channels);
  out.samples.reserve(static_cast<std::size_t>(in.frames()) * ch);
  std::vector<std::int16_t> block(kBlockFrames * ch);
  // A reader that fails early also ends this loop, so callers must ask failed() to tell a short
  // result from a complete one.
  while (const std::size_t got = in.read(block))
    out.samples.insert(out.samples.end(), block.begin(),
                       block.begin() + static_cast<std::ptrdiff_t>(got * ch));
  return out;
}

}  // namespace psx::authoring
