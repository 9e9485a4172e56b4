// Vidmora's movie input as a conversion drives it: a mode byte and a file; the file is
// opened, analysed, and the first frames of its table gathered and decoded with the sound
// of the track.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "vidmora/core/analysis.h"
#include "vidmora/core/frame_decoder.h"
#include "vidmora/core/frame_gather.h"
#include "vidmora/core/movie_input.h"
#include "vidmora/core/xa_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace psx::vidmora;
  psx::fuzz::Input in(data, size);
  const auto mode = static_cast<ConvertMode>(in.u8() % 3);
  const std::string path = psx::fuzz::write_scratch("movie.str", in.rest());
  MovieInput input;
  if (input.open_source(path, mode) < 0) return 0;
  MovieAnalysis analysis;
  const std::atomic<bool> cancel{false};
  if (analyze_movie(input, cancel, {}, analysis) != AnalysisOutcome::Done) return 0;
  if (input.width() <= 0 || input.height() <= 0) return 0;

  static std::vector<std::uint8_t> buffer(kFrameBufferSize);
  FrameDecoder decoder(input.width(), input.height(), DecodePath::Integer, mode);
  for (std::int32_t k = 0; k < analysis.frame_count && k < 6; ++k) {
    input.seek_sector(analysis.start_at(k));
    const GatherResult g = gather_frame(input, FrameBuffer(buffer.data(), kFrameBufferSize));
    decoder.decode_frame({buffer.data(), g.bytes});
  }
  if (analysis.audio.present()) {
    AdpcmHistory history;
    DecodedAudio out;
    psx::RawSector s;
    const std::int32_t end = std::min(input.total_sectors(), analysis.audio.first + 64);
    for (std::int32_t n = analysis.audio.first; n < end; ++n)
      if (input.read_sector_at(n, s) == 0)
        decode_audio_sector(s, analysis.audio.channel, analysis.audio.file, history, out);
  }
  return 0;
}
