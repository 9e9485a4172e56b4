/*
 * Completes a sector in place: sync and address first, then the EDC, then the parity. The order
 * matters because later stages read what earlier ones wrote: the Mode 1 EDC covers the sync and
 * header, and the parity covers the EDC. The lookup tables are compile-time constants, so calls on
 * different sectors share no mutable state.
 */
#include "formats/sector_ecc.h"

#include <algorithm>
#include <array>

namespace psx {
namespace {

constexpr std::uint32_t kEdcPolyReflected = 0xD8018001;  // 0x8001801B, bit-reversed

constexpr std::array<std::uint32_t, 256> make_edc_table() {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t v = i;
    // Eight shifts per entry let cd_edc take a whole byte per lookup. Entry 128 reaches 1 after
    // seven shifts, and the eighth makes it 0xD8018001.
    for (int k = 0; k < 8; ++k) v = (v >> 1) ^ ((v & 1) ? kEdcPolyReflected : 0);
    t[i] = v;
  }
  return t;
}
constexpr auto kEdcTable = make_edc_table();

// GF(2^8) over x^8 + x^4 + x^3 + x^2 + 1. mul2[x] = x * alpha; div3[x * (alpha + 1)] = x.
struct GfTables {
  std::array<std::uint8_t, 256> mul2{};
  std::array<std::uint8_t, 256> div3{};
};
constexpr GfTables make_gf_tables() {
  GfTables g{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned m = (i << 1) ^ ((i & 0x80) ? 0x11D : 0);
    g.mul2[i] = static_cast<std::uint8_t>(m);
    // i ^ 2i is 3i, and multiplying by 3 is one-to-one in this field, so every slot gets filled.
    // For i = 0x80, m is 0x11D ^ 0x100 = 0x1D and div3[0x9D] = 0x80.
    g.div3[i ^ (m & 0xFF)] = static_cast<std::uint8_t>(i);
  }
  return g;
}
constexpr auto kGf = make_gf_tables();

// The ECC region starts at the header (offset 12): 1032 16-bit words for P (43 columns of
// 24 words), 1118 words for Q (26 diagonals of 43 words, P parity included). The two bytes
// of each word are separate codewords. For every codeword of n = m + 2 symbols the two
// parity symbols make sum(c_i) = 0 and sum(c_i * alpha^(n-1-i)) = 0.
void compute_parity(const std::uint8_t* region, unsigned major_count, unsigned minor_count,
                    unsigned major_step, unsigned minor_step, std::uint8_t* out) {
  const unsigned wrap = major_count * minor_count;
  for (unsigned major = 0; major < major_count; ++major) {
    // Even and odd majors are the two bytes of one word: Q codeword 3 starts at 1 * 86 + 1 = 87.
    unsigned index = (major >> 1) * major_step + (major & 1);
    std::uint8_t weighted = 0;
    std::uint8_t sum = 0;
    for (unsigned minor = 0; minor < minor_count; ++minor) {
      const std::uint8_t v = region[index];
      index += minor_step;
      // Only Q wraps before its last read: from 2200, a step of 88 gives 2288 - 2236 = 52. One
      // subtraction is enough because the step is smaller than the region.
      if (index >= wrap) index -= wrap;
      sum ^= v;
      weighted = kGf.mul2[weighted ^ v];
    }
    // The loop leaves the last data symbol times alpha, but two parity symbols follow it, hence
    // one more doubling. Putting p1 = p0 ^ sum into the weighted equation leaves 3 * p0 = 2 *
    // weighted ^ sum.
    const std::uint8_t p0 = kGf.div3[kGf.mul2[weighted] ^ sum];
    out[major] = p0;
    out[major + major_count] = static_cast<std::uint8_t>(p0 ^ sum);
  }
}

constexpr std::size_t kHeaderOffset = 12;
constexpr std::size_t kPOffset = 2076;
constexpr std::size_t kQOffset = 2248;

void fill_ecc(RawSector& s) {
  std::uint8_t* region = s.bytes.data() + kHeaderOffset;
  // P must come first, since the 2236 bytes that Q reads end at offset 2247 and include P.
  compute_parity(region, 86, 24, 2, 86, s.bytes.data() + kPOffset);
  compute_parity(region, 52, 43, 86, 88, s.bytes.data() + kQOffset);
}

// `to` is exclusive and is also where the four code bytes go, so the EDC never covers itself.
void store_edc(RawSector& s, std::size_t from, std::size_t to) {
  const std::uint32_t edc = cd_edc(std::span<const std::uint8_t>(s.bytes.data() + from, to - from));
  write_le32(s.bytes.data() + to, edc);
}

}  // namespace

Msf lba_to_msf(std::uint32_t lba) {
  // LBA 16 becomes 166 frames, which is 00:02:16 at 75 frames a second.
  const std::uint32_t a = lba + kLbaToMsfOffset;
  return {static_cast<std::uint8_t>(a / (75 * 60)), static_cast<std::uint8_t>(a / 75 % 60),
          static_cast<std::uint8_t>(a % 75)};
}

std::uint32_t cd_edc(std::span<const std::uint8_t> bytes) {
  std::uint32_t crc = 0;
  for (std::uint8_t b : bytes) crc = (crc >> 8) ^ kEdcTable[(crc ^ b) & 0xFF];
  return crc;
}

void write_sync_and_header(RawSector& s, std::uint32_t lba, std::uint8_t mode) {
  std::copy(kSyncPattern.begin(), kSyncPattern.end(), s.bytes.begin());
  const Msf msf = lba_to_msf(lba);
  s.bytes[12] = to_bcd(msf.minute);
  s.bytes[13] = to_bcd(msf.second);
  s.bytes[14] = to_bcd(msf.frame);
  s.bytes[15] = mode;
}

void fill_mode1_edc_ecc(RawSector& s) {
  store_edc(s, 0, 2064);
  // These bytes lie inside the parity region, so they must be cleared before fill_ecc.
  std::fill(s.bytes.begin() + 2068, s.bytes.begin() + kPOffset, std::uint8_t{0});
  fill_ecc(s);
}

void fill_mode2_form1_edc_ecc(RawSector& s) {
  store_edc(s, kSubheaderOffset, kUserDataOffset + kForm1DataSize);
  // The header takes no part in Mode 2 ECC, so a sector keeps its parity when relocated.
  std::array<std::uint8_t, 4> header;
  std::copy_n(s.bytes.begin() + kHeaderOffset, 4, header.begin());
  std::fill_n(s.bytes.begin() + kHeaderOffset, 4, std::uint8_t{0});
  fill_ecc(s);
  std::copy(header.begin(), header.end(), s.bytes.begin() + kHeaderOffset);
}

void fill_mode2_form2_edc(RawSector& s, bool with_edc) {
  constexpr std::size_t kEdcAt = kUserDataOffset + kForm2DataSize;
  if (with_edc) {
    store_edc(s, kSubheaderOffset, kEdcAt);
  } else {
    write_le32(s.bytes.data() + kEdcAt, 0);
  }
}

void finish_mode2_sector(RawSector& s, std::uint32_t lba, bool form2_edc) {
  write_sync_and_header(s, lba, 2);
  // Only the first subheader copy is consulted for the form.
  if (is_form2(s)) {
    fill_mode2_form2_edc(s, form2_edc);
  } else {
    fill_mode2_form1_edc_ecc(s);
  }
}

void finish_mode1_sector(RawSector& s, std::uint32_t lba) {
  write_sync_and_header(s, lba, 1);
  fill_mode1_edc_ecc(s);
}

}  // namespace psx
