// Reelix's picture pipeline on a 320 x 240 frame of realistic content and size (the test
// picture fitted to the 8 sectors a 15 fps stereo movie gives a frame): the plain integer
// steps, the accelerated steps on their portable lanes, on SSE2 and on AVX2, Fine Mode and
// YUY2.
#include <benchmark/benchmark.h>

#include "authoring/mdec_encoder.h"
#include "authoring/test_signals.h"
#include "formats/sector.h"
#include "reelix/engine/picture_pipeline.h"

namespace {

using namespace psx::reelix;

std::vector<std::uint8_t> realistic_frame() {
  const auto picture = psx::authoring::test_picture(320, 240, 30);
  const auto transformed = psx::authoring::TransformedPicture::from_rgb(picture);
  return psx::authoring::encode_mdec_frame_to_fit(transformed, 8 * psx::kVideoPayloadSize, 2).bytes;
}

// Shared body of the benchmarks below. Encoding the frame and setting up the pipeline happen
// before the loop, so only decode_frame() is timed, and one iteration is one frame.
void decode_frames(benchmark::State& state, const PipelineKernels& kernels, PipelineFlags flags) {
  const auto frame = realistic_frame();
  PicturePipeline pipeline(kernels);
  pipeline.set_picture_size(320, 240);
  pipeline.flags = flags;
  for (auto _ : state) {
    pipeline.decode_frame(frame);
    // Makes the bitmap count as used, so the compiler cannot drop the decoding as dead work.
    benchmark::DoNotOptimize(pipeline.bitmap().data());
  }
  // kIsRate divides the count by the measured time: 1000 iterations in 0.5 s show as 2000
  // frames/s.
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Built once and kept static, so the returned reference stays valid for every benchmark.
const PipelineKernels& portable() {
  static const PipelineKernels k = portable_pipeline_kernels();
  return k;
}
// Null when this machine does not offer the level; callers must test it before dereferencing. The
// static keeps the pointed-to kernels alive.
const PipelineKernels* sse2() {
  static const auto k = kPipelineKernelLevels.sse2_here();
  return k ? &*k : nullptr;
}
const PipelineKernels* avx2() {
  static const auto k = kPipelineKernelLevels.avx2_here();
  return k ? &*k : nullptr;
}

// Uses the same kernels as BM_AcceleratedPortable, so the two differ only in the mmx flag.
void BM_PlainSteps(benchmark::State& state) { decode_frames(state, portable(), {}); }
void BM_AcceleratedPortable(benchmark::State& state) { decode_frames(state, portable(), {.mmx = true}); }
void BM_AcceleratedSse2(benchmark::State& state) {
  // Reports the benchmark as skipped with an error and leaves before the null pointer is used; the
  // other benchmarks still run.
  if (!sse2()) return state.SkipWithError("no SSE2");
  decode_frames(state, *sse2(), {.mmx = true});
}
void BM_AcceleratedAvx2(benchmark::State& state) {
  if (!avx2()) return state.SkipWithError("no AVX2");
  decode_frames(state, *avx2(), {.mmx = true});
}
// Compare with BM_AcceleratedSse2: same kernels, with only the fine flag added.
void BM_FineModeSse2(benchmark::State& state) {
  if (!sse2()) return state.SkipWithError("no SSE2");
  decode_frames(state, *sse2(), {.fine = true, .mmx = true});
}
void BM_Yuy2Sse2(benchmark::State& state) {
  if (!sse2()) return state.SkipWithError("no SSE2");
  decode_frames(state, *sse2(), {.packed = true, .mmx = true});
}
BENCHMARK(BM_PlainSteps)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AcceleratedPortable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AcceleratedSse2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AcceleratedAvx2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FineModeSse2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Yuy2Sse2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
