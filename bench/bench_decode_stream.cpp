// Decodes every frame of a real stream file with each program's decoder on one thread and
// prints one line per decoder and path: `DECODER PATH FPS`.
//
//   bench_decode_stream FILE [SECONDS [DECODER[:PATH]]]
//
// The third argument runs only that decoder (and path), for profiling one of them.
// The frames are gathered into memory first, so only decoding is timed. Each decoder runs
// whole passes over the frames for at least SECONDS (default 1) and three passes; the
// figure is its best pass.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "formats/frame_assembly.h"
#include "formats/mdec_decoder.h"
#include "formats/sector_file.h"
#include "reelix/engine/picture_pipeline.h"
#include "vidmora/core/frame_decoder.h"
#include "zorvel/core/frame_decoder.h"
#include "zorvel/core/picture.h"

namespace {

using Frame = std::vector<std::uint8_t>;

// Lets assemble_frame() walk sectors already in memory. It borrows the vector, which must outlive
// it and keep its size, since current() hands out pointers into it. At the end current() returns
// null, which is what stops the loop in load_movie().
class MemorySource final : public psx::SectorSource {
 public:
  explicit MemorySource(const std::vector<psx::RawSector>& s) : sectors_(s) {}
  const psx::RawSector* current() override { return pos_ < sectors_.size() ? &sectors_[pos_] : nullptr; }
  void advance() override { ++pos_; }
  std::uint64_t position() const override { return pos_; }

 private:
  const std::vector<psx::RawSector>& sectors_;
  std::size_t pos_ = 0;
};

struct Movie {
  std::vector<Frame> frames;
  int width = 0;
  int height = 0;
};

// Reads the whole file, takes the movie's identity and size from its first usable video sector,
// then collects the frames of that identity. A single unreadable sector fails the load, and
// `movie` may be partly filled when the result is false.
bool load_movie(const std::string& path, Movie& movie) {
  psx::SectorFile file;
  if (file.open(path) != psx::SectorFileError::None) return false;
  std::vector<psx::RawSector> sectors(file.sector_count());
  for (std::uint64_t i = 0; i < sectors.size(); ++i)
    if (!file.read(i, sectors[i])) return false;
  const psx::RawSector* first = nullptr;
  // A sector count of zero is passed over, so the identity and picture size come from a sector
  // that announces a real frame.
  for (const auto& s : sectors)
    if (psx::is_video_sector(s) && s.str_header().sector_count != 0) {
      first = &s;
      break;
    }
  if (!first) return false;
  const psx::MovieIdentity identity = psx::MovieIdentity::from_sector(*first);
  movie.width = first->str_header().width;
  movie.height = first->str_header().height;

  MemorySource source(sectors);
  // One buffer serves all frames, with room for 256 sectors of payload; each frame is copied out
  // before the next one overwrites it.
  std::vector<std::uint8_t> buffer(256 * psx::kVideoPayloadSize);
  while (source.current()) {
    const std::uint64_t before = source.position();
    const psx::AssembledFrame f = psx::assemble_frame(source, identity, buffer, nullptr);
    // Only the bytes actually collected are kept, so a frame's vector can differ in length from
    // its announced size.
    if (f.size != 0) movie.frames.emplace_back(buffer.begin(), buffer.begin() + f.collected);
    // When assembly consumed nothing, one sector is skipped by hand; without this the loop would
    // stay at the same position for ever.
    if (source.position() == before) source.advance();
  }
  return !movie.frames.empty() && movie.width > 0 && movie.height > 0;
}

// Times whole passes and returns the fastest, since other load on the machine can only slow a pass
// down. Both conditions must be met before it stops: with passes of 0.5 s, `seconds` = 1 still
// gives three passes, while `seconds` = 2 gives four. 300 frames in 0.5 s count as 600 fps.
double best_fps(const Movie& movie, double seconds, const std::function<void(const Frame&)>& decode) {
  using Clock = std::chrono::steady_clock;
  double best = 0, total = 0;
  for (int pass = 0; pass < 3 || total < seconds; ++pass) {
    const auto start = Clock::now();
    for (const Frame& f : movie.frames) decode(f);
    const double t = std::chrono::duration<double>(Clock::now() - start).count();
    total += t;
    // A pass too short for the clock to measure is left out rather than divided by zero.
    if (t > 0) best = std::max(best, static_cast<double>(movie.frames.size()) / t);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [SECONDS [DECODER[:PATH]]]\n", argv[0]);
    return 2;
  }
  // Text that is not a number gives 0 here, which leaves the minimum of three passes.
  const double seconds = argc > 2 ? std::atof(argv[2]) : 1.0;
  Movie movie;
  if (!load_movie(argv[1], movie)) {
    std::fprintf(stderr, "%s: no movie frames\n", argv[1]);
    return 1;
  }
  // Goes to stderr, so that stdout carries nothing but the result lines.
  std::fprintf(stderr, "%s: %zu frames, %d x %d\n", argv[1], movie.frames.size(), movie.width, movie.height);
  const int w = movie.width, h = movie.height;
  const std::string only = argc > 3 ? argv[3] : "";
  const auto report = [&](const char* decoder, const char* path,
                          const std::function<void(const Frame&)>& decode) {
    // "vidmora" runs both of its paths and "vidmora:fast" just one. A name that matches nothing
    // prints no result, and the exit code is still 0.
    if (!only.empty() && only != decoder && only != std::string(decoder) + ":" + path) return;
    std::printf("%s %s %.1f\n", decoder, path, best_fps(movie, seconds, decode));
    // Shows each result as soon as it is measured, even when stdout is a pipe and would be
    // buffered.
    std::fflush(stdout);
  };

  {
    psx::mdec::ReferenceDecoder d(w, h);
    report("reference", "plain", [&](const Frame& f) { d.decode_frame(f); });
  }
  {
    // The plain run names the portable kernels and leaves the flags at their defaults; the fast
    // run takes the pipeline's default kernels and sets the mmx flag.
    const psx::reelix::PipelineKernels plain = psx::reelix::portable_pipeline_kernels();
    psx::reelix::PicturePipeline p(plain);
    p.set_picture_size(w, h);
    report("reelix", "plain", [&](const Frame& f) { p.decode_frame(f); });
    psx::reelix::PicturePipeline q;
    q.set_picture_size(w, h);
    q.flags = {.mmx = true};
    report("reelix", "fast", [&](const Frame& f) { q.decode_frame(f); });
  }
  {
    namespace vm = psx::vidmora;
    vm::FrameDecoder plain(w, h, vm::DecodePath::Integer, vm::ConvertMode::Normal);
    report("vidmora", "plain", [&](const Frame& f) { plain.decode_frame(f); });
    vm::FrameDecoder fast(w, h, vm::DecodePath::Mmx, vm::ConvertMode::Normal);
    report("vidmora", "fast", [&](const Frame& f) { fast.decode_frame(f); });
  }
  {
    namespace zv = psx::zorvel;
    const auto geometry = zv::PictureGeometry::from_size(w, h, false);
    zv::WindowBitmap bitmap;
    bitmap.create(geometry);
    // Both decoders below draw into this one bitmap, so it has to live until the last report is
    // done.
    const zv::PictureBuffer target = bitmap.buffer();
    const zv::FrameDecoder plain(zv::DecoderKind::Integer);
    report("zorvel", "plain", [&](const Frame& f) { plain.decode(f, geometry.mbw, geometry.mbh, target); });
    const zv::FrameDecoder fast(zv::DecoderKind::Mmx);
    report("zorvel", "fast", [&](const Frame& f) { fast.decode(f, geometry.mbw, geometry.mbh, target); });
  }
  return 0;
}
