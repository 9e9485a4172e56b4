// Reelix's movie source as playback drives it: a selector byte (the name the file gets,
// which picks the reader, and the start and end), then the file. The movie is read to its
// end with its sound, then sought.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "reelix/engine/movie_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace psx;
  fuzz::Input in(data, size);
  const std::uint8_t how = in.u8();
  const std::uint32_t start = (how & 2) ? in.u8() : 0;
  const std::uint32_t end = (how & 4) ? in.u8() : 0;
  // A disc image of 2048-byte sectors by its name, or a RIFF file.
  const std::string path = fuzz::write_scratch((how & 1) ? "FF8DISC1.IMG" : "movie.str", in.rest());
  reelix::MovieSource source;
  if (source.open(path, start, end) != reelix::SourceError::kNone) return 0;
  static std::vector<std::uint8_t> frame(1 << 20);
  std::vector<std::uint8_t> pcm(source.audio_buffer_size());
  for (int k = 0; k < 64; ++k) {
    const std::size_t bytes = source.read_frame(frame);
    while (!pcm.empty() && source.decode_audio(pcm) != 0) {
    }
    if (bytes == 0) break;
  }
  source.seek(how >> 4, frame);
  source.start();
  source.read_frame(frame);
  return 0;
}
