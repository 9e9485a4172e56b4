// Vidmora's tests of raw sectors. They are stricter than the players' in places: a video
// sector must carry the whole status word and the movie's type word, and an audio sector
// of the track must have the exact submode 0x64 (so an end-of-file bit fails it).
#pragma once

#include <cstdint>

#include "formats/sector.h"

namespace psx::vidmora {

// "Mode": FF7 accepts a 40-byte prefix before a frame header; Vedud requires the type
// word 0x0000, a 320 x 224 picture and sector-position timing. Any other stored value
// behaves as Normal.
enum class ConvertMode : std::uint8_t { Normal = 0, Ff7 = 1, Vedud = 2 };

inline constexpr std::uint16_t kMdecSectorType = 0x8001;
inline constexpr std::uint16_t kVedudSectorType = 0x0000;
inline constexpr int kVedudWidth = 320;
inline constexpr int kVedudHeight = 224;
inline constexpr std::uint8_t kAudioSubmode = 0x64;  // real-time, Form 2, audio

inline std::uint16_t video_sector_type(ConvertMode mode) {
  return mode == ConvertMode::Vedud ? kVedudSectorType : kMdecSectorType;
}

inline bool is_video_sector(const RawSector& s, std::uint16_t type_word) {
  return s.bytes[24] == 0x60 && s.bytes[25] == 0x01 && read_le16(&s.bytes[26]) == type_word;
}

// The audio probe takes the submode of either subheader copy.
inline bool is_probe_audio_sector(const RawSector& s) {
  return s.bytes[18] == kAudioSubmode || s.bytes[22] == kAudioSubmode;
}

inline bool is_track_audio_sector(const RawSector& s, std::uint8_t channel, std::uint8_t file) {
  return s.bytes[18] == kAudioSubmode && s.bytes[17] == channel && s.bytes[16] == file;
}

// StrSectorHeader fields as Vidmora reads them (signed where it treats them so).
inline std::int16_t sector_count_of(const RawSector& s) {
  return static_cast<std::int16_t>(read_le16(&s.bytes[30]));
}
inline std::uint32_t frame_number_of(const RawSector& s) { return read_le32(&s.bytes[32]); }

}  // namespace psx::vidmora
