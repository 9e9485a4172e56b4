// Sync, address header, EDC and ECC of CD-ROM sectors (ECMA-130 / CD-ROM XA layout).
// Shared by the disc-image builder, the interleaver and the emulated drive, so that every
// sector we make carries the same correction codes a pressed disc would.
#pragma once

#include <cstdint>
#include <span>

#include "formats/sector.h"

namespace psx {

// Discs address sectors from MSF 00:02:00; LBA 0 is that point.
inline constexpr std::uint32_t kLbaToMsfOffset = 150;

struct Msf {
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
  std::uint8_t frame = 0;
  bool operator==(const Msf&) const = default;
};

Msf lba_to_msf(std::uint32_t lba);
inline std::uint8_t to_bcd(std::uint8_t v) { return static_cast<std::uint8_t>((v / 10) * 16 + v % 10); }

// The CD-ROM EDC: CRC-32 with polynomial 0x8001801B, bits taken LSB first, no inversion.
std::uint32_t cd_edc(std::span<const std::uint8_t> bytes);

// Writes the sync pattern and the header (BCD MSF of lba + 150, mode byte).
void write_sync_and_header(RawSector& s, std::uint32_t lba, std::uint8_t mode);

// Mode 1: EDC over bytes 0..2063, 8 zero bytes, P and Q parity.
void fill_mode1_edc_ecc(RawSector& s);
// Mode 2 Form 1: EDC over subheader + data, P and Q parity computed with a zero header.
void fill_mode2_form1_edc_ecc(RawSector& s);
// Mode 2 Form 2: EDC over subheader + 2324 data bytes, or 0 when the EDC is left out.
void fill_mode2_form2_edc(RawSector& s, bool with_edc = true);

// A whole Mode 2 sector from a sector whose subheader (both copies) and user data are set:
// sync, header and the codes of the form its subheader names.
void finish_mode2_sector(RawSector& s, std::uint32_t lba, bool form2_edc = true);
// A whole Mode 1 sector from its 2048 user-data bytes at offset 16.
void finish_mode1_sector(RawSector& s, std::uint32_t lba);

inline bool is_form2(const RawSector& s) { return (s.bytes[kSubheaderOffset + 2] & submode::kForm2) != 0; }

}  // namespace psx
