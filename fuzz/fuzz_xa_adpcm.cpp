// The reference XA ADPCM decoders: whole sectors (mono or stereo, either stereo decoder),
// bare sound groups, and the 16-byte blocks of disc-image movie audio.
#include <array>
#include <cstdint>

#include "formats/xa_adpcm.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace psx;
  fuzz::Input in(data, size);
  const std::uint8_t flags = in.u8();
  const auto bytes = in.rest();
  const bool stereo = (flags & 1) != 0;
  const auto decoder = (flags & 2) ? xa::StereoDecoder::kAccelerated : xa::StereoDecoder::kReference;
  static std::array<std::int16_t, xa::kSamplesPerSector> samples;
  xa::DecoderState state;
  // One state is passed through the whole run of sectors. A tail shorter than a sector is handed
  // over as it is.
  for (std::size_t at = 0; at < bytes.size(); at += kRawSectorSize)
    xa::decode_sector(bytes.subspan(at), stereo, state, samples, decoder);
  // The same bytes are now read as bare sound groups, with the state reset so that nothing from
  // the sector pass carries over.
  state.reset();
  for (std::size_t at = 0; at < bytes.size(); at += xa::kSoundGroupsSize)
    xa::decode_sound_groups(bytes.subspan(at), stereo, state, samples, decoder);
  static std::array<std::int16_t, xa::kBlockSectorPairSamples> pairs;
  state.reset();
  for (std::size_t at = 0; at < bytes.size(); at += 2 * xa::kBlockSectorSize) {
    const auto left = bytes.subspan(at);
    // Blocks go in pairs. Two and a half blocks of input make a second pair with half a block on
    // the left and an empty right.
    const auto right =
        left.size() > xa::kBlockSectorSize ? left.subspan(xa::kBlockSectorSize) : left.subspan(0, 0);
    xa::decode_block_sectors(left.first(std::min(left.size(), xa::kBlockSectorSize)), right, state, pairs);
  }
  return 0;
}
