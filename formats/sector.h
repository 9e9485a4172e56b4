// CD-ROM XA sectors, their subheader, the header of a movie's video sectors and the
// RIFF/CDXA wrapper. Everything here is parsed from bytes; nothing is read through casts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "formats/byte_order.h"

namespace psx {

inline constexpr std::size_t kRawSectorSize = 2352;
inline constexpr std::size_t kSectorSize2336 = 2336;  // raw sector without sync/address/mode
inline constexpr std::size_t kSubheaderOffset = 16;
inline constexpr std::size_t kUserDataOffset = 24;
inline constexpr std::size_t kForm1DataSize = 2048;
inline constexpr std::size_t kForm2DataSize = 2324;
inline constexpr std::size_t kStrHeaderSize = 32;
inline constexpr std::size_t kVideoPayloadOffset = kUserDataOffset + kStrHeaderSize;  // 56
inline constexpr std::size_t kVideoPayloadSize = 2016;
inline constexpr std::size_t kRiffHeaderSize = 44;
inline constexpr int kSectorsPerSecond = 150;  // double-speed CD

inline constexpr std::array<std::uint8_t, 12> kSyncPattern = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                              0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

namespace submode {
inline constexpr std::uint8_t kEndOfRecord = 0x01;
inline constexpr std::uint8_t kVideo = 0x02;
inline constexpr std::uint8_t kAudio = 0x04;
inline constexpr std::uint8_t kData = 0x08;
inline constexpr std::uint8_t kTrigger = 0x10;
inline constexpr std::uint8_t kForm2 = 0x20;
inline constexpr std::uint8_t kRealTime = 0x40;
inline constexpr std::uint8_t kEndOfFile = 0x80;
}  // namespace submode

// The 4-byte CD-ROM XA subheader (stored twice in every Mode 2 sector).
struct XaSubheader {
  std::uint8_t file = 0;
  std::uint8_t channel = 0;
  std::uint8_t submode = 0;
  std::uint8_t coding = 0;

  static XaSubheader parse(const std::uint8_t* bytes) { return {bytes[0], bytes[1], bytes[2], bytes[3]}; }
  void store(std::uint8_t* bytes) const {
    bytes[0] = file;
    bytes[1] = channel;
    bytes[2] = submode;
    bytes[3] = coding;
  }
  // Audio coding information; only bit 0 (stereo) and bit 2 (half rate) matter to players.
  bool stereo() const { return (coding & 0x01) != 0; }
  bool half_rate() const { return (coding & 0x04) != 0; }
  int sample_rate() const { return half_rate() ? 18900 : 37800; }
  int bits_per_sample() const { return (coding & 0x10) ? 8 : 4; }
  bool operator==(const XaSubheader&) const = default;
};

// The 32-byte header that starts the user data of a movie's video sector.
struct StrSectorHeader {
  static constexpr std::uint16_t kStatus = 0x0160;
  static constexpr std::uint16_t kTypeMdec = 0x8001;

  std::uint16_t status = 0;
  std::uint16_t type = 0;
  std::uint16_t sector_index = 0;
  std::uint16_t sector_count = 0;
  std::uint32_t frame_number = 0;
  std::uint32_t frame_size = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;

  // `user_data` points at the 32 header bytes (raw sector offset 24).
  static StrSectorHeader parse(const std::uint8_t* user_data);
  // Writes the 20 meaningful bytes; the rest of the 32 is left as it is.
  void store(std::uint8_t* user_data) const;
  bool operator==(const StrSectorHeader&) const = default;
};

// One raw 2352-byte sector image as every reader hands it on.
struct RawSector {
  std::array<std::uint8_t, kRawSectorSize> bytes{};

  XaSubheader subheader() const { return XaSubheader::parse(bytes.data() + kSubheaderOffset); }
  StrSectorHeader str_header() const { return StrSectorHeader::parse(bytes.data() + kUserDataOffset); }
  const std::uint8_t* user_data() const { return bytes.data() + kUserDataOffset; }
  std::uint8_t* user_data() { return bytes.data() + kUserDataOffset; }
  std::span<const std::uint8_t, kVideoPayloadSize> video_payload() const {
    return std::span<const std::uint8_t, kVideoPayloadSize>(bytes.data() + kVideoPayloadOffset,
                                                            kVideoPayloadSize);
  }
};

// A video sector: raw byte 24 (the low byte of the status word) is 0x60.
inline bool is_video_sector(const RawSector& s) { return s.bytes[kUserDataOffset] == 0x60; }

// An audio sector: real-time, Form 2 and audio set, end of record, video, data and trigger
// clear; the end-of-file bit does not matter.
inline bool is_audio_submode(std::uint8_t sm) { return (sm & 0x7F) == 0x64; }
inline bool is_audio_sector(const RawSector& s) { return is_audio_submode(s.bytes[kSubheaderOffset + 2]); }

// RIFF/CDXA wrapper: only the four bytes "RIFF" are tested.
bool is_riff_header(std::span<const std::uint8_t> first_bytes);
// Whole sectors after the 44-byte header; a trailing partial sector is ignored.
std::uint64_t riff_sector_count(std::uint64_t file_length);
inline std::uint64_t riff_sector_offset(std::uint64_t sector) {
  return kRiffHeaderSize + kRawSectorSize * sector;
}

// First frame-rate estimate of a movie from the sector count of its first video sector.
inline int frame_rate_from_sector_count(int sectors_per_frame) {
  return sectors_per_frame > 0 ? kSectorsPerSecond / sectors_per_frame : 0;
}

}  // namespace psx
