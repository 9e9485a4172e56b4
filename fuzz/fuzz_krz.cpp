// Vidmora's ".krz" analysis cache, checked against one fixed movie opened at start-up.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "authoring/stream_writer.h"
#include "fuzz/fuzz_support.h"
#include "vidmora/core/analysis_cache.h"
#include "vidmora/core/front_end.h"
#include "vidmora/core/movie_input.h"

namespace {

// The movie is written and opened on the first call, and later inputs share it. The initialiser
// calls scratch_dir(), so the folder object is complete before the movie and is destroyed after
// it.
psx::vidmora::MovieInput& movie() {
  static const auto input = [] {
    const std::string path = psx::fuzz::scratch_dir() + "/movie.str";
    if (psx::authoring::write_sector_file(path, psx::fuzz::reference_movie(), psx::SectorForm::Riff) !=
        psx::authoring::WriteError::None)
      std::abort();
    auto opened = std::make_unique<psx::vidmora::MovieInput>();
    if (opened->open_source(path, psx::vidmora::ConvertMode::Normal) != 1) std::abort();
    return opened;
  }();
  return *input;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace psx::vidmora;
  const std::string path = psx::fuzz::write_scratch("movie.krz", {data, size});
  MovieAnalysis analysis;
  RecordingFrontEnd messages;
  if (read_cache(path, movie(), analysis, messages) == CacheRead::Used) {
    // Frames are numbered from 0 to frame_count - 1, so these two lookups ask for one past the end
    // and one before the start.
    analysis.pos_at(analysis.frame_count);
    analysis.start_at(-1);
  }
  return 0;
}
