// Vidmora's frame decoder on a 320 x 240 frame of realistic content and size (the test
// picture fitted to the 8 sectors a 15 fps stereo movie gives a frame): the integer path,
// the "MMX" path on its portable lanes, on SSE2, AVX2 and AVX-512, and the 24-bit output picture.
#include <benchmark/benchmark.h>

#include <optional>

#include "authoring/mdec_encoder.h"
#include "authoring/test_signals.h"
#include "formats/sector.h"
#include "vidmora/core/frame_decoder.h"
#include "vidmora/core/output_picture.h"

namespace {

using namespace psx::vidmora;

std::vector<std::uint8_t> realistic_frame() {
  const auto picture = psx::authoring::test_picture(320, 240, 30);
  const auto transformed = psx::authoring::TransformedPicture::from_rgb(picture);
  return psx::authoring::encode_mdec_frame_to_fit(transformed, 8 * psx::kVideoPayloadSize, 2).bytes;
}

void decode_frames(benchmark::State& state, DecodePath path, const MmxKernels& kernels) {
  const auto frame = realistic_frame();
  FrameDecoder decoder(320, 240, path, ConvertMode::Normal, kernels);
  for (auto _ : state) {
    decoder.decode_frame(frame);
    benchmark::DoNotOptimize(decoder.pixels().data());
  }
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_IntegerPath(benchmark::State& state) {
  decode_frames(state, DecodePath::Integer, portable_mmx_kernels());
}
void BM_MmxPathPortable(benchmark::State& state) {
  decode_frames(state, DecodePath::Mmx, portable_mmx_kernels());
}
// The path at one kernel level, skipped where this processor lacks it.
void decode_at_level(benchmark::State& state, const std::optional<MmxKernels>& kernels, const char* lacking) {
  if (!kernels) {
    state.SkipWithError(lacking);
    return;
  }
  decode_frames(state, DecodePath::Mmx, *kernels);
}
void BM_MmxPathSse2(benchmark::State& state) {
  static const auto kernels = kMmxKernelLevels.sse2_here();
  decode_at_level(state, kernels, "no SSE2");
}
void BM_MmxPathAvx2(benchmark::State& state) {
  static const auto kernels = kMmxKernelLevels.avx2_here();
  decode_at_level(state, kernels, "no AVX2");
}
void BM_MmxPathAvx512(benchmark::State& state) {
  static const auto kernels = kMmxKernelLevels.avx512_here();
  decode_at_level(state, kernels, "no AVX-512");
}
BENCHMARK(BM_IntegerPath)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MmxPathPortable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MmxPathSse2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MmxPathAvx2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MmxPathAvx512)->Unit(benchmark::kMicrosecond);

// The 24-bit picture from the frame buffer (decode, then copy) and straight from the
// colour conversion.
void BM_Picture(benchmark::State& state) {
  const auto frame = realistic_frame();
  FrameDecoder decoder(320, 240, DecodePath::Mmx, ConvertMode::Normal);
  OutputPicture picture(320, 240);
  const PictureScaler scaler(320, 240, SizeCorrection{}, 320, 240);
  const BgrTarget target{picture.row(0), -static_cast<std::ptrdiff_t>(picture.stride()), 320, 240};
  for (auto _ : state) {
    if (state.range(0) == 0) {
      decoder.decode_frame(frame);
      scaler.convert(decoder.pixels(), decoder.stride(), picture);
    } else {
      decoder.decode_frame(frame, target);
    }
    benchmark::DoNotOptimize(picture.rows().data());
  }
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Picture)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_OutputPicture(benchmark::State& state) {
  const std::vector<std::uint8_t> frame(320 * 240 * 4, 0x40);
  const SizeCorrection correction{state.range(0) != 0, 3, 3,
                                  state.range(0) == 2 ? Sampling::Bilinear : Sampling::Point};
  const int w = correction.output_width(320), h = correction.output_height(240);
  OutputPicture picture(w, h);
  const PictureScaler scaler(320, 240, correction, w, h);
  for (auto _ : state) {
    scaler.convert(frame, 320 * 4, picture);
    benchmark::DoNotOptimize(picture.rows().data());
  }
}
// 0: copy at the movie size; 1: point and 2: bilinear sampling to 640 x 480.
BENCHMARK(BM_OutputPicture)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
