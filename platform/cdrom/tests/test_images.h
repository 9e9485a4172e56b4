// Disc image fixtures written byte by byte: every sector byte outside sync and header is a
// pattern of its LBA and offset, so a test can tell exactly which bytes a command returned.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/cdrom/disc_image.h"

namespace psx::platform::cdrom::testing {

enum class Kind { mode1, form1, form2, audio };

inline std::uint8_t pattern(std::uint32_t lba, std::size_t offset) {
  return static_cast<std::uint8_t>(lba * 7 + offset * 13 + 1);
}

// The raw sector a drive should see at `lba`.
inline std::array<std::uint8_t, kRawSector> raw_sector(std::uint32_t lba, Kind kind) {
  std::array<std::uint8_t, kRawSector> s{};
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = pattern(lba, i);
  if (kind == Kind::audio) return s;
  write_sector_address(lba, kind == Kind::mode1 ? 1 : 2, s);
  if (kind != Kind::mode1) {
    const std::uint8_t submode = kind == Kind::form2 ? 0x64 : 0x08;
    for (int copy = 0; copy < 2; ++copy) {
      s[16 + 4 * copy] = 1;
      s[17 + 4 * copy] = 0;
      s[18 + 4 * copy] = submode;
      s[19 + 4 * copy] = 0;
    }
  }
  return s;
}

inline std::vector<std::uint8_t> slice(const std::array<std::uint8_t, kRawSector>& s, std::size_t from,
                                       std::size_t length) {
  return {s.begin() + static_cast<std::ptrdiff_t>(from),
          s.begin() + static_cast<std::ptrdiff_t>(from + length)};
}

// Raw 2352-byte sectors for LBAs first .. first + kinds.size() - 1.
inline std::vector<std::uint8_t> raw_bin(std::uint32_t first, const std::vector<Kind>& kinds) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const auto s = raw_sector(first + static_cast<std::uint32_t>(i), kinds[i]);
    bytes.insert(bytes.end(), s.begin(), s.end());
  }
  return bytes;
}

// 2048-byte sectors: the user data of raw_sector(lba, Kind::mode1).
inline std::vector<std::uint8_t> iso_bytes(std::uint32_t sectors) {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t lba = 0; lba < sectors; ++lba) {
    const auto s = raw_sector(lba, Kind::mode1);
    bytes.insert(bytes.end(), s.begin() + 16, s.begin() + 16 + 2048);
  }
  return bytes;
}

}  // namespace psx::platform::cdrom::testing
