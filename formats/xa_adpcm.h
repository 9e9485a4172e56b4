// XA ADPCM: the 128-byte sound group of 4-bit audio sectors, the prediction filters, and
// the decoders that turn sound groups (and the 16-byte blocks of disc-image movie audio)
// into 16-bit PCM.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace psx::xa {

inline constexpr std::size_t kSoundGroupSize = 128;
inline constexpr int kGroupsPerSector = 18;
inline constexpr int kUnitsPerGroup = 8;
inline constexpr int kSamplesPerUnit = 28;
inline constexpr std::size_t kSoundGroupsOffset = 24;  // raw sector offset of group 0
inline constexpr std::size_t kSamplesPerGroup = kUnitsPerGroup * kSamplesPerUnit;      // 224
inline constexpr std::size_t kSamplesPerSector = kGroupsPerSector * kSamplesPerGroup;  // 4032
inline constexpr std::size_t kPcmBytesPerSector = kSamplesPerSector * 2;               // 8064
inline constexpr std::size_t kSoundGroupsSize = kGroupsPerSector * kSoundGroupSize;    // 2304

// Disc-image movie audio: 2048-byte sectors of 16-byte blocks, left and right in turn.
inline constexpr std::size_t kBlockSize = 16;
inline constexpr std::size_t kBlockSectorSize = 2048;
inline constexpr std::size_t kBlocksOffset = 368;
inline constexpr int kBlocksPerSector = 105;
inline constexpr std::size_t kBlockSectorPairSamples = 2 * kBlocksPerSector * kSamplesPerUnit;  // 5880

struct Filter {
  int k0;  // applied to the newest previous sample
  int k1;
};
// In units of 1/64; filter 4 only occurs in the 16-byte blocks.
inline constexpr std::array<Filter, 5> kFilters64 = {{{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}}};
// The same in units of 1/256, as the reference arithmetic uses them.
inline constexpr std::array<Filter, 5> kFilters256 = {
    {{0, 0}, {240, 0}, {460, -208}, {392, -220}, {488, -240}}};
inline constexpr int kAcceleratedFilterCount = 4;

// Bits 0-3 of a parameter byte: range; bits 4-7: filter.
struct SoundParameter {
  int range;
  int filter;
  static SoundParameter parse(std::uint8_t byte) { return {byte & 0x0F, byte >> 4}; }
};

// A 4-bit two's complement sample (-8..7).
inline int nibble_value(unsigned nibble) {
  return nibble >= 8 ? static_cast<int>(nibble) - 16 : static_cast<int>(nibble);
}

// A view of one 128-byte sound group.
class XaSoundGroup {
 public:
  explicit XaSoundGroup(std::span<const std::uint8_t, kSoundGroupSize> bytes) : bytes_(bytes) {}

  // Unit u (0..7) takes its parameter from group byte 4 + u: the second copy of units 0-3
  // followed by the first copy of units 4-7.
  SoundParameter parameter(int unit) const { return SoundParameter::parse(bytes_[4 + unit]); }
  // Sample j (0..27) of unit u, sign-extended: byte u/2 of sample word j, low nibble for
  // even units, high nibble for odd ones.
  int sample(int unit, int j) const {
    const std::uint8_t b = bytes_[16 + 4 * j + unit / 2];
    // The nibble is moved to the top of a signed byte and shifted back down.
    const auto top = static_cast<std::int8_t>((unit & 1) ? b : b << 4);
    return top >> 4;
  }

 private:
  std::span<const std::uint8_t, kSoundGroupSize> bytes_;
};

// Reference histories: 32-bit, never clamped (mono and block decoding keep them at twice
// the output scale, stereo at output scale).
struct History {
  std::int32_t s1 = 0;  // newest
  std::int32_t s2 = 0;
};
// Accelerated stereo histories: the saturated 16-bit outputs.
struct History16 {
  std::int16_t s1 = 0;
  std::int16_t s2 = 0;
};

// Everything carried from sector to sector; reset when playback starts and after a seek.
struct DecoderState {
  History left;  // also the mono channel
  History right;
  History16 accelerated_left;
  History16 accelerated_right;
  void reset() { *this = DecoderState{}; }
};

enum class StereoDecoder : std::uint8_t { kReference, kAccelerated };

// One group into 224 mono samples.
void decode_group_mono(const XaSoundGroup& group, History& h, std::span<std::int16_t, kSamplesPerGroup> out);
// One group into 112 left/right pairs, interleaved left first.
void decode_group_stereo(const XaSoundGroup& group, History& left, History& right,
                         std::span<std::int16_t, kSamplesPerGroup> out);
void decode_group_stereo_accelerated(const XaSoundGroup& group, History16& left, History16& right,
                                     std::span<std::int16_t, kSamplesPerGroup> out);

// The 18 groups of a sector's user data (2304 bytes) into 4032 samples: mono, or 2016
// interleaved pairs. Returns the samples written, 0 when fewer bytes are given.
std::size_t decode_sound_groups(std::span<const std::uint8_t> groups, bool stereo, DecoderState& state,
                                std::span<std::int16_t, kSamplesPerSector> out,
                                StereoDecoder stereo_decoder = StereoDecoder::kReference);
// The same from a whole 2352-byte audio sector image (groups from offset 24).
std::size_t decode_sector(std::span<const std::uint8_t> sector, bool stereo, DecoderState& state,
                          std::span<std::int16_t, kSamplesPerSector> out,
                          StereoDecoder stereo_decoder = StereoDecoder::kReference);

// One 16-byte block into 28 samples written at out[0], out[stride], ... out[27 x stride].
void decode_block(std::span<const std::uint8_t, kBlockSize> block, History& h, std::span<std::int16_t> out,
                  std::size_t stride);
// A left and a right 2048-byte sector into 2940 interleaved pairs. Returns the samples
// written (5880), 0 when a sector is too short.
std::size_t decode_block_sectors(std::span<const std::uint8_t> left_sector,
                                 std::span<const std::uint8_t> right_sector, DecoderState& state,
                                 std::span<std::int16_t, kBlockSectorPairSamples> out);

}  // namespace psx::xa
