// The kernel tests' common check: for each SIMD level (SSE2, AVX2, AVX-512) this build has and this
// processor runs, one input through the family's portable table and through the level's table, each
// output between guard bytes. The outputs must be equal byte for byte (the arithmetic is
// fixed) and no guard may change. Tests supply seeded random input and the edge cases;
// edge_blocks() holds the ones every 16-bit block kernel must survive.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "platform/cpu/kernel_table.h"

namespace psx::platform::kernel_check {

inline constexpr std::uint8_t kGuard = 0xA5;
inline constexpr std::size_t kGuardBytes = 64;
// What an output holds before a kernel runs, so a byte left unwritten shows.
inline constexpr std::uint8_t kUnwritten = 0x5A;

// A value with guard bytes before and after it, 16-byte aligned like the decoders' buffers.
template <class T>
struct alignas(16) Guarded {
  static_assert(std::is_trivially_copyable_v<T>);
  std::uint8_t before[kGuardBytes];
  T value;
  std::uint8_t after[kGuardBytes];

  Guarded() {
    std::memset(before, kGuard, sizeof before);
    std::memset(after, kGuard, sizeof after);
    std::memset(static_cast<void*>(&value), kUnwritten, sizeof value);
  }
  bool intact() const {
    for (std::size_t i = 0; i < kGuardBytes; ++i)
      if (before[i] != kGuard || after[i] != kGuard) return false;
    return true;
  }
};

template <class Table>
class KernelCheck {
 public:
  explicit KernelCheck(const KernelLevels<Table>& levels) : reference_(levels.build(kNoSimd)) {
    if (const auto sse2 = levels.sse2_here()) fast_.push_back(*sse2);
    if (const auto avx2 = levels.avx2_here()) fast_.push_back(*avx2);
    if (const auto avx512 = levels.avx512_here()) fast_.push_back(*avx512);
  }

  const Table& reference() const { return reference_; }
  // The tables under test; empty on a processor or build without SIMD kernels.
  const std::vector<Table>& fast() const { return fast_; }

  // Runs run(table, const Input&, Output&) on `input` for the reference and every fast
  // table. The reference's output goes to `reference_out` when given, for further checks.
  template <class Output, class Input, class Run>
  ::testing::AssertionResult same_bits(const Input& input, Run run, Output* reference_out = nullptr) const {
    Guarded<Input> in;
    in.value = input;
    const Input& in_value = in.value;
    Guarded<Output> expected;
    run(reference_, in_value, expected.value);
    if (!expected.intact() || !in.intact())
      return ::testing::AssertionFailure() << reference_.name << " wrote outside its output";
    if (reference_out) *reference_out = expected.value;
    for (const Table& fast : fast_) {
      Guarded<Output> actual;
      run(fast, in_value, actual.value);
      if (!actual.intact() || !in.intact())
        return ::testing::AssertionFailure() << fast.name << " wrote outside its output";
      const auto* a = reinterpret_cast<const std::uint8_t*>(&actual.value);
      const auto* e = reinterpret_cast<const std::uint8_t*>(&expected.value);
      for (std::size_t i = 0; i < sizeof(Output); ++i)
        if (a[i] != e[i])
          return ::testing::AssertionFailure()
                 << fast.name << " differs from " << reference_.name << " at byte " << i << ": " << int{a[i]}
                 << " instead of " << int{e[i]};
    }
    return ::testing::AssertionSuccess();
  }

 private:
  Table reference_;
  std::vector<Table> fast_;
};

using Block16 = std::array<std::int16_t, 64>;

// Blocks at the limits: zero, DC only at both extremes, every value at either extreme,
// alternating extremes, and one extreme coefficient at each position.
inline std::vector<Block16> edge_blocks() {
  constexpr std::int16_t kMin = -32768, kMax = 32767;
  std::vector<Block16> blocks;
  Block16 b{};
  blocks.push_back(b);
  for (std::int16_t dc : {kMin, kMax}) {
    b[0] = dc;
    blocks.push_back(b);
  }
  for (std::int16_t v : {kMin, kMax}) {
    b.fill(v);
    blocks.push_back(b);
  }
  for (std::size_t i = 0; i < 64; ++i) b[i] = i % 2 ? kMax : kMin;
  blocks.push_back(b);
  for (std::size_t pos = 0; pos < 64; ++pos)
    for (std::int16_t v : {kMin, kMax}) {
      b.fill(0);
      b[pos] = v;
      blocks.push_back(b);
    }
  return blocks;
}

}  // namespace psx::platform::kernel_check
