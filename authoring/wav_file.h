// 16-bit PCM WAV files (mono or stereo, any rate): reading and writing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "authoring/file_output.h"
#include "authoring/pcm_audio.h"
#include "authoring/pcm_reader.h"

namespace psx::authoring {

enum class WavError {
  None,
  CannotOpen,
  NotWav,             // no RIFF/WAVE header or no "fmt " chunk
  UnsupportedFormat,  // not 16-bit PCM with one or two channels
  Truncated,          // the file ends inside a chunk or before the sound data
};

const char* wav_error_text(WavError e);

WavError parse_wav(std::span<const std::uint8_t> bytes, PcmAudio& out);
WavError read_wav(const std::string& path, PcmAudio& out);
// The file's samples read as they are asked for (a pipe is read whole first); null with
// `error` set when the file is unusable. A file that ends early makes the reader failed().
std::unique_ptr<PcmReader> open_wav(const std::string& path, WavError& error);

std::vector<std::uint8_t> wav_bytes(const PcmAudio& pcm);

// A WAV file written as its samples come, to a file that can seek: a header-sized gap first,
// the header itself at finish(), so the bytes equal wav_bytes() of the whole sound.
class WavStreamWriter {
 public:
  explicit WavStreamWriter(std::FILE* f);  // not owned
  // Any time before finish().
  void set_format(int sample_rate, int channels) {
    rate_ = sample_rate;
    channels_ = channels;
  }
  bool append(std::span<const std::int16_t> samples);
  // False when any write failed.
  bool finish();
  std::uint64_t samples() const { return samples_; }

 private:
  std::FILE* file_;
  int rate_ = 0;
  int channels_ = 0;
  std::uint64_t samples_ = 0;
  bool ok_ = true;
  std::vector<std::uint8_t> bytes_;
};
WriteError write_wav(const std::string& path, const PcmAudio& pcm);

}  // namespace psx::authoring
