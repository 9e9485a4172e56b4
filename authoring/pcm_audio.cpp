/*
 * Converts in-memory sound by draining a ConvertingPcmReader with read_all, so streamed and
 * in-memory conversion share the same arithmetic.
 */
#include "authoring/pcm_audio.h"

#include "authoring/pcm_reader.h"

namespace psx::authoring {

PcmAudio convert_pcm(const PcmAudio& in, int sample_rate, int channels) {
  if (in.sample_rate == sample_rate && in.channels == channels) return in;
  ConvertingPcmReader converted(std::make_unique<MemoryPcmReader>(in), sample_rate, channels);
  return read_all(converted);
}

}  // namespace psx::authoring
