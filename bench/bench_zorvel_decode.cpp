// Zorvel's decoders on a 320 x 240 frame of realistic content and size (the test picture
// coded to fit the 8 sectors a 15 fps movie with stereo sound gives each frame), written
// into its window bitmap; the fast decoder with each kernel set; one audio sector.
#include <benchmark/benchmark.h>

#include <array>

#include "authoring/mdec_encoder.h"
#include "authoring/test_signals.h"
#include "formats/sector.h"
#include "formats/xa_adpcm_zorvel.h"
#include "zorvel/core/frame_decoder.h"

namespace {

namespace zv = psx::zorvel;

// The picture goes through the encoder once per benchmark run, with a limit of eight video
// payloads. The decoders therefore read a bitstream of the size a real frame has, not one that is
// unusually easy or dense.
std::vector<std::uint8_t> realistic_frame(int version) {
  const auto picture = psx::authoring::test_picture(320, 240, 30);
  const auto transformed = psx::authoring::TransformedPicture::from_rgb(picture);
  return psx::authoring::encode_mdec_frame_to_fit(transformed, 8 * psx::kVideoPayloadSize, version).bytes;
}

// The shared body of the three frame benchmarks. Encoding and bitmap creation stand outside the
// loop, so only decode() is timed. range(0) is the bitstream version, 2 or 3, from the Arg calls.
void decode_frames(benchmark::State& state, const zv::FrameDecoder& decoder) {
  const auto frame = realistic_frame(static_cast<int>(state.range(0)));
  const auto geometry = zv::PictureGeometry::from_size(320, 240, false);
  zv::WindowBitmap bitmap;
  bitmap.create(geometry);
  const zv::PictureBuffer target = bitmap.buffer();
  for (auto _ : state) {
    decoder.decode(frame, geometry.mbw, geometry.mbh, target);
    // Marks the pixel pointer as used, so the optimiser cannot treat the target as unneeded.
    benchmark::DoNotOptimize(target.pixels);
  }
  const auto frames = static_cast<double>(state.iterations());
  // kIsRate divides the count by the measured time: 3000 iterations in 2 s show as 1500 frames/s.
  state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
  state.counters["frame_bytes"] = static_cast<double>(frame.size());
}

void BM_ZorvelIntegerDecodeFrame(benchmark::State& state) {
  decode_frames(state, zv::FrameDecoder(zv::DecoderKind::Integer));
}
BENCHMARK(BM_ZorvelIntegerDecodeFrame)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

void BM_ZorvelFastDecodeFramePortable(benchmark::State& state) {
  decode_frames(state, zv::FrameDecoder(zv::DecoderKind::Mmx, zv::portable_decoder_kernels()));
}
BENCHMARK(BM_ZorvelFastDecodeFramePortable)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

void BM_ZorvelFastDecodeFrameSse2(benchmark::State& state) {
  // The kernel set is an optional looked up at run time. SkipWithError does not leave the
  // function, so the return is needed to keep *kernels from being read when it is empty.
  const auto kernels = zv::kDecoderKernelLevels.sse2_here();
  if (!kernels) {
    state.SkipWithError("no SSE2 kernels on this machine");
    return;
  }
  decode_frames(state, zv::FrameDecoder(zv::DecoderKind::Mmx, *kernels));
}
BENCHMARK(BM_ZorvelFastDecodeFrameSse2)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

void BM_ZorvelAudioSector(benchmark::State& state) {
  std::array<std::uint8_t, psx::xa::kSoundGroupsSize> groups{};
  // The cast keeps the low eight bits: i = 7 gives 270, stored as 14.
  for (std::size_t i = 0; i < groups.size(); ++i) groups[i] = static_cast<std::uint8_t>(i * 37 + 11);
  // Rewrites the first 16 bytes of each 128-byte group, so that the high nibble stays in 0 to 3
  // and the low one in 0 to 11. For g = 1 and i = 14 the byte is 3 << 4 | 2, or 0x32.
  for (std::size_t g = 0; g < 18; ++g)
    for (std::size_t i = 0; i < 16; ++i)
      groups[g * 128 + i] = static_cast<std::uint8_t>(((g + i) % 4) << 4 | (i % 12));
  std::array<std::int16_t, psx::xa::kSamplesPerSector> out{};
  // One history serves all iterations; it is not reset between sectors.
  psx::xa::zorvel::SoundHistory history;
  for (auto _ : state) {
    psx::xa::zorvel::decode_audio_sector(groups, static_cast<int>(state.range(0)), history, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["sectors/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ZorvelAudioSector)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
