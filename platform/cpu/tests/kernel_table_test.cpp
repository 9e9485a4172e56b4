// Building kernel tables: portable entries first, a level's overrides only where the
// processor allows and the build has them, and the environment override.
#include "platform/cpu/kernel_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace psx::platform {
namespace {

int portable_idct() { return 1; }
int portable_colour() { return 2; }
int sse2_idct() { return 3; }

// A family whose SSE2 level has an IDCT but no colour conversion.
struct Table {
  const char* name;
  int (*idct)();
  int (*colour)();
};
Table portable_table() { return {"portable", portable_idct, portable_colour}; }
bool install_sse2(Table& t) {
  t.name = "sse2";
  t.idct = sse2_idct;
  return true;
}
bool no_sse2_in_build(Table&) { return false; }

constexpr KernelLevels<Table> kLevels{portable_table, install_sse2};

TEST(KernelTable, LevelsOverrideOnlyWhatTheyHaveAndOnlyWhereTheProcessorAllows) {
  const Table plain = kLevels.build(kNoSimd);
  EXPECT_STREQ(plain.name, "portable");
  EXPECT_EQ(plain.idct(), 1);
  EXPECT_EQ(plain.colour(), 2);
  EXPECT_STREQ(kLevels.build({.mmx = true, .sse2 = false}).name, "portable");

  const Table fast = kLevels.build(kWithSse2);
  EXPECT_STREQ(fast.name, "sse2");
  EXPECT_EQ(fast.idct(), 3);
  EXPECT_EQ(fast.colour(), 2);  // kept from the portable table

  constexpr KernelLevels<Table> portable_only{portable_table, no_sse2_in_build};
  EXPECT_STREQ(portable_only.build(kWithSse2).name, "portable");
  EXPECT_FALSE(portable_only.sse2_here());
  EXPECT_EQ(kLevels.sse2_here().has_value(), detect_cpu_features().sse2);
}

TEST(KernelTable, ForcingPortableHidesTheSimdFeatures) {
  EXPECT_FALSE(kernel_features(kWithSse2, true).sse2);
  EXPECT_TRUE(kernel_features(kWithSse2, false).sse2);

  ::setenv("PSXMEDIA_FORCE_PORTABLE", "1", 1);
  EXPECT_TRUE(portable_kernels_forced());
  EXPECT_FALSE(kernel_features().sse2);
  ::setenv("PSXMEDIA_FORCE_PORTABLE", "0", 1);
  EXPECT_FALSE(portable_kernels_forced());
  EXPECT_EQ(kernel_features().sse2, detect_cpu_features().sse2);
  ::unsetenv("PSXMEDIA_FORCE_PORTABLE");
  EXPECT_FALSE(portable_kernels_forced());
}

}  // namespace
}  // namespace psx::platform
