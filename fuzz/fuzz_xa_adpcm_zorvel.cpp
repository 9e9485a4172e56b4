// Zorvel's XA ADPCM arithmetic over the sound groups of consecutive sectors.
#include <array>
#include <cstdint>

#include "formats/xa_adpcm_zorvel.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace psx;
  fuzz::Input in(data, size);
  const int channels = (in.u8() & 1) ? 2 : 1;
  const auto bytes = in.rest();
  static std::array<std::int16_t, xa::kSamplesPerSector> samples;
  xa::zorvel::SoundHistory history;
  // first<N>() needs N bytes to be there, so the loop ends at the first sector whose sound groups
  // are incomplete. A last sector cut short after its groups is still decoded.
  for (std::size_t at = 0; at + xa::kSoundGroupsOffset + xa::kSoundGroupsSize <= bytes.size();
       at += kRawSectorSize) {
    const auto groups = bytes.subspan(at + xa::kSoundGroupsOffset).first<xa::kSoundGroupsSize>();
    xa::zorvel::decode_audio_sector(groups, channels, history, samples);
  }
  return 0;
}
