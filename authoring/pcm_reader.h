// Sound read from its start in order, a block at a time, so a track of any length is
// encoded without being held whole: in memory, converted on the way, generated, or from a
// WAV file (wav_file.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "authoring/pcm_audio.h"

namespace psx::authoring {

class PcmReader {
 public:
  virtual ~PcmReader() = default;
  virtual int sample_rate() const = 0;
  virtual int channels() const = 0;  // 1 or 2 for a usable track
  virtual std::uint64_t frames() const = 0;
  // The next out.size() / channels() frames (interleaved); fewer only at the end or after a
  // failure. Returns the frames written.
  virtual std::size_t read(std::span<std::int16_t> out) = 0;
  // A source that could not give all its frames (a file that ended or failed early).
  virtual bool failed() const { return false; }
};

// PCM held by the caller, who keeps it alive.
class MemoryPcmReader final : public PcmReader {
 public:
  explicit MemoryPcmReader(const PcmAudio& pcm) : pcm_(pcm) {}
  int sample_rate() const override { return pcm_.sample_rate; }
  int channels() const override { return pcm_.channels; }
  std::uint64_t frames() const override { return pcm_.frames(); }
  std::size_t read(std::span<std::int16_t> out) override;

 private:
  const PcmAudio& pcm_;
  std::size_t next_ = 0;  // samples given
};

// `in` at another rate or channel count: linear interpolation between input frames and
// channel mapping (mono copied to both sides, stereo averaged). frames() is
// ceil(in frames x rate / in rate). A source with nothing usable gives no frames.
class ConvertingPcmReader final : public PcmReader {
 public:
  ConvertingPcmReader(std::unique_ptr<PcmReader> in, int sample_rate, int channels);
  int sample_rate() const override { return rate_; }
  int channels() const override { return channels_; }
  std::uint64_t frames() const override { return frames_; }
  std::size_t read(std::span<std::int16_t> out) override;
  bool failed() const override { return in_->failed(); }

 private:
  // The value of output channel `c` at input frame `i` (held in the window).
  double mapped(std::uint64_t i, int c) const;
  // Makes input frames up to `last` available; false when the input ends first.
  bool hold_until(std::uint64_t last);

  std::unique_ptr<PcmReader> in_;
  int rate_;
  int channels_;
  std::uint64_t in_frames_ = 0;
  std::uint64_t frames_ = 0;
  double step_ = 0;
  std::uint64_t next_ = 0;            // output frames given
  std::vector<std::int16_t> window_;  // input frames from window_first_ on
  std::uint64_t window_first_ = 0;
};

// `in` itself when it already has the rate and channel count, else converted.
std::unique_ptr<PcmReader> in_format(std::unique_ptr<PcmReader> in, int sample_rate, int channels);

// Everything `in` gives, in memory.
PcmAudio read_all(PcmReader& in);

}  // namespace psx::authoring
