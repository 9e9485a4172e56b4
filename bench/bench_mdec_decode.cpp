// Reference MDEC decoding of a 320 x 240 frame of realistic content and size: the test
// picture coded to fit the 8 sectors a 15 fps movie with stereo sound gives each frame.
#include <benchmark/benchmark.h>

#include "authoring/mdec_encoder.h"
#include "authoring/test_signals.h"
#include "formats/mdec_decoder.h"
#include "formats/sector.h"

namespace {

std::vector<std::uint8_t> realistic_frame(int version) {
  const auto picture = psx::authoring::test_picture(320, 240, 30);
  const auto transformed = psx::authoring::TransformedPicture::from_rgb(picture);
  auto frame = psx::authoring::encode_mdec_frame_to_fit(transformed, 8 * psx::kVideoPayloadSize, version);
  return frame.bytes;
}

void BM_ReferenceDecodeFrame(benchmark::State& state) {
  const auto frame = realistic_frame(static_cast<int>(state.range(0)));
  psx::mdec::ReferenceDecoder decoder(320, 240);
  for (auto _ : state) {
    decoder.decode_frame(frame);
    benchmark::DoNotOptimize(decoder.bitmap().data());
  }
  const auto frames = static_cast<double>(state.iterations());
  state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
  state.counters["macroblocks/s"] = benchmark::Counter(frames * 20 * 15, benchmark::Counter::kIsRate);
  state.counters["frame_bytes"] = static_cast<double>(frame.size());
}
BENCHMARK(BM_ReferenceDecodeFrame)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
