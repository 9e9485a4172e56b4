#include <gtest/gtest.h>

#include <vector>

#include "quorra/tests/quorra_binding.h"

namespace {

// Run with an empty drive table: the library loads and every operation answers "no drive".
TEST(QuorraWithoutDrives, LoadsAndFindsNoDrive) {
  quorra::testing::Binding q;
  ASSERT_TRUE(q.load()) << dlerror();
  EXPECT_EQ(q.check_mscdex(), 0);
  for (std::int32_t drive : {0, 3, 25}) EXPECT_EQ(q.check_cdrom_drive(drive), 0);
  std::vector<std::uint8_t> buffer(2352);
  EXPECT_EQ(q.cdxa_read(3, 16, buffer.data()), 0);
  EXPECT_EQ(q.get_cd_error(), std::uint32_t{QUORRA_ERROR_INVALID_DRIVE});
  EXPECT_EQ(q.cd_read(3, 16, buffer.data()), 0);
}

}  // namespace
