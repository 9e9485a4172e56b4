// Which movie frame each output frame shows, and the movie's sound resampled to 44,100 Hz
// in output-frame portions. Both are walked in output order, once per conversion.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "vidmora/core/analysis.h"
#include "vidmora/core/xa_decoder.h"

namespace psx::vidmora {

// "FrameRate": 0 Auto, 1..6 = 30, 24, 20, 15, 12, 10, 7 Variable.
inline constexpr int kFrameRateAuto = 0;
inline constexpr int kFrameRateVariable = 7;
// The rate a setting imposes, or 0 when the analysed one stays.
int frame_rate_of_setting(int setting);

struct OutputTiming {
  int frame_rate = 0;
  std::int64_t output_frames = 0;  // F
  bool sector_timed = false;       // Vedud or Variable: frames picked by sector position
};

OutputTiming output_timing(const MovieAnalysis& analysis, ConvertMode mode, int frame_rate_setting);

class FrameChooser {
 public:
  FrameChooser(const MovieAnalysis& analysis, const OutputTiming& timing)
      : analysis_(analysis), timing_(timing) {}
  // The movie frame shown by the next output frame (the first call is output frame 0).
  std::int32_t next();
  // The status window's current frame index after the last choice.
  std::int32_t current_index() const { return current_; }

 private:
  const MovieAnalysis& analysis_;
  OutputTiming timing_;
  std::int64_t output_index_ = 0;
  std::int32_t current_ = 0;
  std::int64_t sum_ = 0;
  std::int32_t k_ = 0;
};

// Reads and decodes sector n of the track into the buffer; 1 when it decoded.
using AudioSectorFetch = std::function<int(std::int32_t n, DecodedAudio& out)>;

// 16.16 stepping through decoded sectors at the movie's rate, after a lead-in of silence
// as long as the movie's sound starts late. Where no further sector of the track can be
// had (the sound has ended, or the sector there does not decode) the output is silence,
// never the previous sector again.
class SoundResampler {
 public:
  SoundResampler(const AudioTrack& track, int frame_rate, std::int32_t total_sectors, AudioSectorFetch fetch);

  int samples_per_frame() const { return samples_per_frame_; }
  int channels() const { return channels_; }
  // samples_per_frame() samples (pairs in stereo) into `out`.
  void produce(std::span<std::int16_t> out);

 private:
  void load(std::int32_t sector);

  AudioSectorFetch fetch_;
  int samples_per_frame_;
  int channels_;
  std::uint32_t step_;
  std::int64_t lead_in_;
  std::uint32_t fraction_ = 0;
  std::size_t read_ = 0;
  std::int32_t next_sector_;
  std::int32_t interval_;
  std::int32_t total_;
  DecodedAudio decoded_{};
};

}  // namespace psx::vidmora
