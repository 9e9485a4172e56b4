// 16-bit PCM WAV files (mono or stereo, any rate): reading and writing.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "authoring/file_output.h"
#include "authoring/pcm_audio.h"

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

std::vector<std::uint8_t> wav_bytes(const PcmAudio& pcm);
WriteError write_wav(const std::string& path, const PcmAudio& pcm);

}  // namespace psx::authoring
