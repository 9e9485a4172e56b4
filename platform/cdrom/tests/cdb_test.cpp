/*
 * Compares built SCSI commands with literal bytes over each command's own length, then looks for
 * zeros in the rest of the fixed buffer. A second test does the same for the 12-byte list that
 * MODE SELECT sends.
 */
#include "platform/cdrom/cdb.h"

#include <gtest/gtest.h>

#include <vector>

namespace psx::platform::cdrom {
namespace {

std::vector<std::uint8_t> bytes_of(const Cdb& c) { return {c.view().begin(), c.view().end()}; }

TEST(Cdb, EachCommandHasItsBytesAndLength) {
  struct Case {
    const char* name;
    Cdb cdb;
    std::vector<std::uint8_t> bytes;
  };
  // Arguments with distinct bytes expose a swapped order: 0x01020304 must come out highest byte
  // first, and READ CD's count 0x123456 takes three bytes where READ(10)'s 0x0506 takes two.
  const Case cases[] = {
      {"TEST UNIT READY", test_unit_ready(), {0x00, 0, 0, 0, 0, 0}},
      {"INQUIRY", inquiry(0x80), {0x12, 0, 0, 0, 0x80, 0}},
      {"READ(10)", read10(0x01020304, 0x0506), {0x28, 0, 0x01, 0x02, 0x03, 0x04, 0, 0x05, 0x06, 0}},
      {"READ CD, whole sectors",
       read_cd(0xA1B2C3D4, 0x123456, read_cd_fields::kWholeSector),
       {0xBE, 0, 0xA1, 0xB2, 0xC3, 0xD4, 0x12, 0x34, 0x56, 0xF8, 0, 0}},
      {"READ CD, user data",
       read_cd(16, 1, read_cd_fields::kUserData),
       {0xBE, 0, 0, 0, 0, 16, 0, 0, 1, 0x10, 0, 0}},
      {"MODE SELECT(6)", mode_select6(12), {0x15, 0x10, 0, 0, 0x0C, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bytes_of(c.cdb), c.bytes) << c.name;
    // Bytes past the command's length stay zero, so a request copying all 16 sends no junk.
    for (std::size_t i = c.cdb.length; i < c.cdb.bytes.size(); ++i) EXPECT_EQ(c.cdb.bytes[i], 0) << c.name;
  }
}

TEST(Cdb, BlockDescriptorListCarriesDensityAndTwentyFourBitLength) {
  EXPECT_EQ(block_descriptor_list(0x81, 2352), (ModeSelectList{0, 0, 0, 8, 0x81, 0, 0, 0, 0, 0, 0x09, 0x30}));
  EXPECT_EQ(block_descriptor_list(0x02, 2336), (ModeSelectList{0, 0, 0, 8, 0x02, 0, 0, 0, 0, 0, 0x09, 0x20}));
  // 0x123456 fills the three length bytes, whereas 2352 (0x0930) leaves the top one zero.
  EXPECT_EQ(block_descriptor_list(0, 0x123456),
            (ModeSelectList{0, 0, 0, 8, 0, 0, 0, 0, 0, 0x12, 0x34, 0x56}));
}

}  // namespace
}  // namespace psx::platform::cdrom
