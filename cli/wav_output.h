// Where a command's decoded sound goes. OUT.wav is written as the sound is decoded (memory
// stays flat in the movie's length) and its header completed at the end; standard output
// ("-"), a pipe or a device cannot take the header last, so they get the sound held and
// written at the end.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace psx::cli {

class WavSink {
 public:
  virtual ~WavSink() = default;
  // Before the first samples; may be called again before finishing.
  virtual void set_format(int sample_rate, int channels) = 0;
  virtual void append(std::span<const std::int16_t> samples) = 0;
  virtual std::uint64_t samples() const = 0;
};

// Runs `decode` with the sink for `out_path`. `decode` returns an error text to end the
// command (nothing is then left at OUT.wav). Returns the exit status, the failure printed.
int write_wav_output(const std::string& out_path,
                     const std::function<std::optional<std::string>(WavSink&)>& decode);

}  // namespace psx::cli
