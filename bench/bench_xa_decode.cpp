// XA ADPCM decoding of whole audio sectors (the authored test tone), per decoder.
#include <benchmark/benchmark.h>

#include "authoring/test_signals.h"
#include "authoring/xa_encoder.h"
#include "formats/xa_adpcm.h"

namespace {

// Codes one sector with a fresh encoder, so its first units assume a zero history. encode_sector()
// takes at most one sector's worth of samples and ignores the rest.
psx::RawSector tone_sector(bool stereo) {
  const auto pcm = psx::authoring::test_tone(37800, stereo ? 2 : 1, 4032);
  psx::authoring::XaEncoder encoder(stereo);
  const auto data = encoder.encode_sector(pcm.samples);
  psx::RawSector s;
  std::copy(data.begin(), data.end(), s.user_data());
  return s;
}

void BM_DecodeSector(benchmark::State& state) {
  const bool stereo = state.range(0) != 0;
  const auto decoder =
      state.range(1) ? psx::xa::StereoDecoder::kAccelerated : psx::xa::StereoDecoder::kReference;
  const psx::RawSector sector = tone_sector(stereo);
  // Carried from one iteration to the next, so after the first pass the sector is decoded from the
  // state its own end left behind.
  psx::xa::DecoderState history;
  std::array<std::int16_t, psx::xa::kSamplesPerSector> out{};
  for (auto _ : state) {
    psx::xa::decode_sector(sector.bytes, stereo, history, out, decoder);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["sectors/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// Pairs are {stereo, accelerated}: mono and stereo with the reference decoder, then stereo
// accelerated.
BENCHMARK(BM_DecodeSector)->ArgNames({"stereo", "accelerated"})->Args({0, 0})->Args({1, 0})->Args({1, 1});

}  // namespace

BENCHMARK_MAIN();
