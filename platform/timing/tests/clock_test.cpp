/*
 * Checks that the system clock is monotonic and that the manual clock keeps 64-bit time while its
 * 32-bit view wraps.
 */
#include "platform/timing/clock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace psx::platform {
namespace {

TEST(SystemClock, NeverGoesBackwards) {
  const MillisecondClock& clock = SystemClock::instance();
  std::uint64_t last = clock.now_ms64();
  for (int i = 0; i < 100000; ++i) {
    const std::uint64_t now = clock.now_ms64();
    // Equality is allowed because many reads fall within the same millisecond.
    ASSERT_GE(now, last);
    last = now;
  }
  // The difference is unsigned, so an earlier reading would wrap to a huge number and fail too.
  EXPECT_LE(milliseconds_now64() - last, 60'000u);  // the free function reads the same clock
}

TEST(ManualClock, MovesOnlyForwardAndWrapsIn32Bits) {
  // Starts 16 ms below the 32-bit wrap; advancing by 32 leaves 16 in the low half.
  ManualClock clock(0xFFFFFFF0u);
  const std::uint32_t before = clock.now_ms();
  clock.advance(0x20);
  EXPECT_EQ(clock.now_ms64(), 0x100000010u);
  EXPECT_EQ(clock.now_ms(), 0x10u);
  EXPECT_EQ(static_cast<std::uint32_t>(clock.now_ms() - before), 0x20u);  // elapsed across the wrap

  clock.set(5);  // backwards: ignored
  EXPECT_EQ(clock.now_ms64(), 0x100000010u);
  clock.set(0x100000100u);
  EXPECT_EQ(clock.now_ms64(), 0x100000100u);
}

}  // namespace
}  // namespace psx::platform
