// Building kernel tables: portable entries first, a level's overrides only where the
// processor allows and the build has them, and the environment override.
#include "platform/cpu/kernel_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace psx::platform {
namespace {

// Each entry returns its own number, 1 to 5 across the levels, so calling an entry shows which
// level installed it.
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
// Writes the name and the IDCT and leaves colour as it finds it, so the table passed in must
// already be filled from the portable one.
bool install_sse2(Table& t) {
  t.name = "sse2";
  t.idct = sse2_idct;
  return true;
}
// Returning false with the table untouched stands for a build that has no kernels of this level.
bool no_sse2_in_build(Table&) { return false; }
int avx2_colour() { return 4; }
// Replaces only the colour entry, so an IDCT of 3 in the finished table proves the SSE2 step ran
// before this one.
bool install_avx2(Table& t) {
  t.name = "avx2";
  t.colour = avx2_colour;
  return true;
}
int avx512_idct() { return 5; }
// Replaces only the IDCT, which leaves the AVX2 colour entry visible under the AVX-512 name.
bool install_avx512(Table& t) {
  t.name = "avx512";
  t.idct = avx512_idct;
  return true;
}

constexpr KernelLevels<Table> kLevels{portable_table, install_sse2};

TEST(KernelTable, LevelsOverrideOnlyWhatTheyHaveAndOnlyWhereTheProcessorAllows) {
  const Table plain = kLevels.build(kNoSimd);
  EXPECT_STREQ(plain.name, "portable");
  EXPECT_EQ(plain.idct(), 1);
  EXPECT_EQ(plain.colour(), 2);
  // MMX alone must not be enough to select the SSE2 level.
  EXPECT_STREQ(kLevels.build({.mmx = true, .sse2 = false}).name, "portable");

  const Table fast = kLevels.build(kWithSse2);
  EXPECT_STREQ(fast.name, "sse2");
  EXPECT_EQ(fast.idct(), 3);
  EXPECT_EQ(fast.colour(), 2);  // kept from the portable table

  // The processor features allow SSE2 here, but the installer declines, so the name stays portable
  // and sse2_here() is empty.
  constexpr KernelLevels<Table> portable_only{portable_table, no_sse2_in_build};
  EXPECT_STREQ(portable_only.build(kWithSse2).name, "portable");
  EXPECT_FALSE(portable_only.sse2_here());
  // Compared with detection instead of a fixed value, so the test holds on a processor with or
  // without SSE2.
  EXPECT_EQ(kLevels.sse2_here().has_value(), detect_cpu_features().sse2);
  EXPECT_FALSE(kLevels.avx2_here());  // a family without an AVX2 level
}

TEST(KernelTable, Avx2OverridesTheSse2TableOnlyWhereTheProcessorHasIt) {
  constexpr KernelLevels<Table> levels{portable_table, install_sse2, install_avx2};
  const Table sse2 = levels.build(kWithSse2);
  EXPECT_STREQ(sse2.name, "sse2");
  EXPECT_EQ(sse2.colour(), 2);
  const Table avx2 = levels.build(kWithAvx2);
  EXPECT_STREQ(avx2.name, "avx2");
  EXPECT_EQ(avx2.idct(), 3);  // from the SSE2 level
  EXPECT_EQ(avx2.colour(), 4);
  // Levels stack from the bottom up: with SSE2 missing, the AVX2 installer must not run on the
  // bare portable table.
  EXPECT_STREQ(levels.build({.avx2 = true}).name, "portable");  // never without SSE2
  const CpuFeatures cpu = detect_cpu_features();
  EXPECT_EQ(levels.avx2_here().has_value(), cpu.sse2 && cpu.avx2);
  EXPECT_FALSE(kernel_features(kWithAvx2, true).avx2);
  EXPECT_FALSE(levels.avx512_here());  // a family without an AVX-512 level
}

TEST(KernelTable, Avx512OverridesTheAvx2TableOnlyWhereTheProcessorHasIt) {
  constexpr KernelLevels<Table> levels{portable_table, install_sse2, install_avx2, install_avx512};
  EXPECT_STREQ(levels.build(kWithAvx2).name, "avx2");
  const Table avx512 = levels.build(kWithAvx512);
  EXPECT_STREQ(avx512.name, "avx512");
  EXPECT_EQ(avx512.idct(), 5);
  EXPECT_EQ(avx512.colour(), 4);  // from the AVX2 level
  // The gap at AVX2 stops the climb, so the result is the SSE2 table although the AVX-512 flag is
  // set.
  EXPECT_STREQ(levels.build({.mmx = true, .sse2 = true, .avx512 = true}).name, "sse2");  // never without AVX2
  const CpuFeatures cpu = detect_cpu_features();
  EXPECT_EQ(levels.avx512_here().has_value(), cpu.sse2 && cpu.avx2 && cpu.avx512);
  EXPECT_FALSE(kernel_features(kWithAvx512, true).avx512);
}

TEST(KernelTable, ForcingPortableHidesTheSimdFeatures) {
  // These two calls pass the features and the forcing flag as arguments; the calls without
  // arguments below take them from the processor and the environment.
  EXPECT_FALSE(kernel_features(kWithSse2, true).sse2);
  EXPECT_TRUE(kernel_features(kWithSse2, false).sse2);

  ::setenv("PSXMEDIA_FORCE_PORTABLE", "1", 1);
  // The variables change between calls within one process, so the answers must follow the current
  // environment; a value cached at the first call would fail below.
  EXPECT_TRUE(portable_kernels_forced());
  EXPECT_FALSE(kernel_features().sse2);
  ::setenv("PSXMEDIA_FORCE_PORTABLE", "0", 1);
  // A variable set to "0" counts as not forced. It keeps that value through the per-level checks,
  // so those see only their own variable.
  EXPECT_FALSE(portable_kernels_forced());
  EXPECT_EQ(kernel_features().sse2, detect_cpu_features().sse2);

  ::setenv("PSXMEDIA_NO_AVX2", "1", 1);
  EXPECT_FALSE(kernel_features().avx2);
  EXPECT_FALSE(kernel_features().avx512);  // the level above goes with it
  EXPECT_EQ(kernel_features().sse2, detect_cpu_features().sse2);
  ::unsetenv("PSXMEDIA_NO_AVX2");
  // The AVX2 switch is removed before the AVX-512 one is set, since it would hide AVX-512 as well
  // and mask the next check.
  EXPECT_EQ(kernel_features().avx2, detect_cpu_features().avx2);
  ::setenv("PSXMEDIA_NO_AVX512", "1", 1);
  EXPECT_FALSE(kernel_features().avx512);
  EXPECT_EQ(kernel_features().avx2, detect_cpu_features().avx2);
  ::unsetenv("PSXMEDIA_NO_AVX512");
  EXPECT_EQ(kernel_features().avx512, detect_cpu_features().avx512);
  ::unsetenv("PSXMEDIA_FORCE_PORTABLE");
  EXPECT_FALSE(portable_kernels_forced());
}

}  // namespace
}  // namespace psx::platform
