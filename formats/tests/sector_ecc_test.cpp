#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "formats/sector_ecc.h"

namespace psx {
namespace {

// GF(2^8) over x^8 + x^4 + x^3 + x^2 + 1, bit by bit, as the definition reads.
std::uint8_t gf_mul(std::uint8_t a, std::uint8_t b) {
  unsigned r = 0, x = a;
  for (; b; b >>= 1) {
    if (b & 1) r ^= x;
    x <<= 1;
    if (x & 0x100) x ^= 0x11D;
  }
  return static_cast<std::uint8_t>(r);
}

// Both syndromes of a codeword c_0..c_{n-1}: sum(c_i) and sum(c_i * alpha^(n-1-i)).
std::pair<std::uint8_t, std::uint8_t> syndromes(const std::vector<std::uint8_t>& c) {
  std::uint8_t s0 = 0, s1 = 0;
  for (std::uint8_t v : c) {
    s0 ^= v;
    s1 = static_cast<std::uint8_t>(gf_mul(s1, 2) ^ v);
  }
  return {s0, s1};
}

// Every P codeword (column of 24 words + 2 parity words) and Q codeword (diagonal of 43
// words + 2 parity words) of both byte planes must be a codeword of the RS code.
void expect_valid_ecc(const RawSector& s) {
  const std::uint8_t* r = s.bytes.data() + 12;
  for (int plane = 0; plane < 2; ++plane) {
    for (int col = 0; col < 43; ++col) {
      std::vector<std::uint8_t> c;
      for (int row = 0; row < 26; ++row) c.push_back(r[2 * (col + 43 * row) + plane]);
      EXPECT_EQ(syndromes(c), std::make_pair(std::uint8_t{0}, std::uint8_t{0}))
          << "P column " << col << " plane " << plane;
    }
    for (int diag = 0; diag < 26; ++diag) {
      std::vector<std::uint8_t> c;
      for (int k = 0; k < 43; ++k) c.push_back(r[2 * ((43 * diag + 44 * k) % 1118) + plane]);
      c.push_back(r[2236 + 2 * diag + plane]);
      c.push_back(r[2236 + 52 + 2 * diag + plane]);
      EXPECT_EQ(syndromes(c), std::make_pair(std::uint8_t{0}, std::uint8_t{0}))
          << "Q diagonal " << diag << " plane " << plane;
    }
  }
}

TEST(CdEdc, MatchesTheCatalogueCheckValue) {
  // The published check value of this CRC (poly 0x8001801B, reflected, init 0, no xor-out)
  // over the ASCII bytes "123456789".
  const std::uint8_t text[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(cd_edc(text), 0x6EC2EDC4u);
}

TEST(SectorEcc, Mode1ZeroSectorAt000200MatchesKnownBytes) {
  // A Mode 1 sector of 2048 zero bytes at LBA 0 (MSF 00:02:00). Expected bytes were computed
  // outside this code base with a bit-by-bit CRC and by solving the two parity equations of
  // each P and Q codeword in GF(2^8), following ECMA-130 Annex A; every other byte past the
  // header is zero.
  const std::vector<std::pair<int, std::uint8_t>> nonzero = {
      {2064, 0xC5}, {2065, 0x13}, {2066, 0x68}, {2067, 0x2B}, {2077, 0xF7}, {2079, 0xF5}, {2150, 0x52},
      {2151, 0x35}, {2152, 0xB8}, {2153, 0x7D}, {2163, 0xF5}, {2165, 0xF4}, {2236, 0x97}, {2237, 0x26},
      {2238, 0xD0}, {2239, 0x56}, {2249, 0x41}, {2270, 0x2D}, {2271, 0x17}, {2272, 0x2E}, {2273, 0x1B},
      {2274, 0xB1}, {2275, 0x48}, {2276, 0xB2}, {2277, 0x44}, {2295, 0x65}, {2297, 0xC2}, {2299, 0xE6},
      {2301, 0x43}, {2322, 0x45}, {2323, 0x3C}, {2324, 0x53}, {2325, 0x75}, {2326, 0x33}, {2327, 0x2B},
      {2328, 0x25}, {2329, 0x62}, {2347, 0x90}, {2349, 0xC1}, {2351, 0x12}};
  RawSector s;
  s.bytes.fill(0xAA);  // stale bytes must all be overwritten
  std::fill(s.bytes.begin() + 16, s.bytes.begin() + 2064, std::uint8_t{0});
  finish_mode1_sector(s, 0);

  std::vector<std::uint8_t> expected(kRawSectorSize, 0);
  std::copy(kSyncPattern.begin(), kSyncPattern.end(), expected.begin());
  expected[13] = 0x02;
  expected[15] = 0x01;
  for (auto [at, v] : nonzero) expected[at] = v;
  EXPECT_EQ(std::vector<std::uint8_t>(s.bytes.begin(), s.bytes.end()), expected);
}

TEST(SectorEcc, RandomSectorsAreCodewordsOfEveryForm) {
  std::mt19937 rng(7);
  for (int round = 0; round < 4; ++round) {
    RawSector m1;
    for (auto& b : m1.bytes) b = static_cast<std::uint8_t>(rng());
    finish_mode1_sector(m1, 1000u + static_cast<std::uint32_t>(round));
    expect_valid_ecc(m1);
    EXPECT_EQ(read_le32(m1.bytes.data() + 2064), cd_edc({m1.bytes.data(), 2064}));

    RawSector f1;
    for (auto& b : f1.bytes) b = static_cast<std::uint8_t>(rng());
    f1.bytes[18] = submode::kData;  // Form 1
    finish_mode2_sector(f1, 333);
    EXPECT_EQ(read_le32(f1.bytes.data() + 2072), cd_edc({f1.bytes.data() + 16, 2056}));
    // Mode 2 parity is computed over a zeroed header.
    RawSector zeroed = f1;
    std::fill_n(zeroed.bytes.begin() + 12, 4, std::uint8_t{0});
    expect_valid_ecc(zeroed);
  }
}

TEST(SectorEcc, Mode2ParityDoesNotDependOnTheAddress) {
  RawSector a;
  for (std::size_t i = 16; i < 2072; ++i) a.bytes[i] = static_cast<std::uint8_t>(i * 7);
  a.bytes[18] = submode::kData;
  RawSector b = a;
  finish_mode2_sector(a, 0);
  finish_mode2_sector(b, 12345);
  EXPECT_NE(a.bytes[14], b.bytes[14]);
  EXPECT_TRUE(std::equal(a.bytes.begin() + 16, a.bytes.end(), b.bytes.begin() + 16));
}

TEST(SectorEcc, Form2CarriesEdcOnlyAndKeepsItsData) {
  RawSector s;
  for (std::size_t i = 16; i < kRawSectorSize; ++i) s.bytes[i] = static_cast<std::uint8_t>(i);
  s.bytes[18] = submode::kRealTime | submode::kForm2 | submode::kAudio;
  const RawSector before = s;
  finish_mode2_sector(s, 20);
  EXPECT_EQ(read_le32(s.bytes.data() + 2348), cd_edc({s.bytes.data() + 16, 2332}));
  EXPECT_TRUE(std::equal(before.bytes.begin() + 16, before.bytes.begin() + 2348, s.bytes.begin() + 16));

  finish_mode2_sector(s, 20, /*form2_edc=*/false);
  EXPECT_EQ(read_le32(s.bytes.data() + 2348), 0u);
}

TEST(SectorEcc, HeaderCarriesBcdAddressOfLbaPlus150) {
  struct Case {
    std::uint32_t lba;
    std::uint8_t m, s, f;
  };
  for (const Case c : {Case{0, 0x00, 0x02, 0x00}, Case{74, 0x00, 0x02, 0x74}, Case{75, 0x00, 0x03, 0x00},
                       Case{4350, 0x01, 0x00, 0x00}, Case{449849, 0x99, 0x59, 0x74}}) {
    RawSector s;
    write_sync_and_header(s, c.lba, 2);
    EXPECT_EQ(s.bytes[12], c.m) << c.lba;
    EXPECT_EQ(s.bytes[13], c.s) << c.lba;
    EXPECT_EQ(s.bytes[14], c.f) << c.lba;
    EXPECT_EQ(s.bytes[15], 2);
    EXPECT_TRUE(std::equal(kSyncPattern.begin(), kSyncPattern.end(), s.bytes.begin()));
  }
}

}  // namespace
}  // namespace psx
