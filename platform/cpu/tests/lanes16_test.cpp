// The lane operations: the scalar reference at the points the instructions define, and
// every SSE2, AVX2 and AVX-512 operation against it on seeded random lanes and the extremes.
#include "platform/cpu/lanes16.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <random>

#include "platform/cpu/cpu_features.h"
#include "platform/cpu/lanes16_sse2.h"
#include "platform/cpu/tests/lanes16_avx2_probe.h"
#include "platform/cpu/tests/lanes16_avx512_probe.h"

namespace psx::platform::lanes16 {
namespace {

// Fixed expectations for the scalar functions come first, because the other tests use the portable
// operations as their reference.
TEST(Lanes16, ScalarReferenceSaturatesAndRoundsDown) {
  EXPECT_EQ(adds(32767, 1), 32767);
  EXPECT_EQ(adds(-32768, -1), -32768);
  EXPECT_EQ(subs(-32768, 1), -32768);
  // The exact difference is 32768, one above the largest lane value, so it saturates.
  EXPECT_EQ(subs(0, -32768), 32767);
  EXPECT_EQ(mulhi(-1, 1), -1);  // high half of a negative product rounds toward minus infinity
  // The product is 2^30, and 2^30 / 65536 = 16384.
  EXPECT_EQ(mulhi(-32768, -32768), 16384);
  EXPECT_EQ(sar(-1, 15), -1);
  EXPECT_EQ(clamp_byte(-5), 0);
  EXPECT_EQ(clamp_byte(300), 255);
}

#if defined(__SSE2__)

// Copying the bytes needs no alignment and keeps the lane order: v[0] becomes the lowest 16 bits
// of the register.
__m128i to_register(const Lanes8& a) {
  __m128i r;
  std::memcpy(&r, a.v.data(), sizeof r);
  return r;
}
Lanes8 from_register(__m128i r) {
  Lanes8 a;
  std::memcpy(a.v.data(), &r, sizeof r);
  return a;
}

// Random lanes, with the extremes and their neighbours frequent.
Lanes8 random_lanes(std::mt19937& rng) {
  // About one lane in four is drawn from this list. It holds the 16-bit limits for the saturating
  // operations and the values around 0 and 255 for the byte clamp, which uniform random lanes
  // would seldom hit.
  static constexpr std::int16_t kEdges[] = {-32768, -32767, -256, -1, 0, 1, 255, 256, 32766, 32767};
  Lanes8 a;
  for (auto& x : a.v)
    x = rng() % 4 == 0 ? kEdges[rng() % std::size(kEdges)] : static_cast<std::int16_t>(rng());
  return a;
}

// One signature for all operations, so a single loop can drive them; each entry ignores the
// arguments its operation does not use. The lambdas capture nothing, which lets them convert to
// these function pointers.
struct OpCase {
  const char* name;
  Lanes8 (*portable)(Lanes8 a, Lanes8 b, Lanes8 mask, std::int16_t c);
  __m128i (*sse2)(__m128i a, __m128i b, __m128i mask, std::int16_t c);
};

TEST(Lanes16, Sse2OperationsEqualTheScalarReference) {
  using P = PortableOps;
  using S = Sse2Ops;
  // Both sides of a row must pass the arguments in the same way. The shift count is c & 15 on
  // both, which keeps it in 0 to 15: c = -1 shifts by 15. The mask for select is random, not just
  // all ones or all zeros per lane, so the two forms must also agree on mixed bits.
  const OpCase cases[] = {
      {"splat", [](Lanes8, Lanes8, Lanes8, std::int16_t c) { return P::splat(c); },
       [](__m128i, __m128i, __m128i, std::int16_t c) { return S::splat(c); }},
      {"adds", [](Lanes8 a, Lanes8 b, Lanes8, std::int16_t) { return P::adds(a, b); },
       [](__m128i a, __m128i b, __m128i, std::int16_t) { return S::adds(a, b); }},
      {"subs", [](Lanes8 a, Lanes8 b, Lanes8, std::int16_t) { return P::subs(a, b); },
       [](__m128i a, __m128i b, __m128i, std::int16_t) { return S::subs(a, b); }},
      {"mulhi", [](Lanes8 a, Lanes8, Lanes8, std::int16_t c) { return P::mulhi(a, c); },
       [](__m128i a, __m128i, __m128i, std::int16_t c) { return S::mulhi(a, c); }},
      {"mulhi_lanes", [](Lanes8 a, Lanes8 b, Lanes8, std::int16_t) { return P::mulhi_lanes(a, b); },
       [](__m128i a, __m128i b, __m128i, std::int16_t) { return S::mulhi_lanes(a, b); }},
      {"twice", [](Lanes8 a, Lanes8, Lanes8, std::int16_t) { return P::twice(a); },
       [](__m128i a, __m128i, __m128i, std::int16_t) { return S::twice(a); }},
      {"sra1", [](Lanes8 a, Lanes8, Lanes8, std::int16_t) { return P::sra1(a); },
       [](__m128i a, __m128i, __m128i, std::int16_t) { return S::sra1(a); }},
      {"sra", [](Lanes8 a, Lanes8, Lanes8, std::int16_t c) { return P::sra(a, c & 15); },
       [](__m128i a, __m128i, __m128i, std::int16_t c) { return S::sra(a, c & 15); }},
      {"select", [](Lanes8 a, Lanes8 b, Lanes8 m, std::int16_t) { return P::select(m, a, b); },
       [](__m128i a, __m128i b, __m128i m, std::int16_t) { return S::select(m, a, b); }},
      {"clamp_byte", [](Lanes8 a, Lanes8, Lanes8, std::int16_t) { return P::clamp_byte(a); },
       [](__m128i a, __m128i, __m128i, std::int16_t) { return S::clamp_byte(a); }},
  };
  // The fixed seed makes a reported case number reproducible, as long as the table order and the
  // number of draws per case stay the same.
  std::mt19937 rng(5);
  for (const OpCase& op : cases)
    for (int n = 0; n < 5000; ++n) {
      const Lanes8 a = random_lanes(rng), b = random_lanes(rng), m = random_lanes(rng);
      // Taking c from a lane draw gives the scalar argument the same share of extremes as the
      // lanes.
      const std::int16_t c = random_lanes(rng).v[0];
      const Lanes8 got = from_register(op.sse2(to_register(a), to_register(b), to_register(m), c));
      ASSERT_EQ(got.v, op.portable(a, b, m, c).v) << op.name << " case " << n;
    }
}

TEST(Lanes16, TransposeTurnsRowsIntoColumnsInBothForms) {
  std::mt19937 rng(6);
  Lanes8 original[8], rows[8];
  __m128i regs[8];
  for (int i = 0; i < 8; ++i) {
    original[i] = rows[i] = random_lanes(rng);
    regs[i] = to_register(rows[i]);
  }
  // The portable result is checked against the definition of a transpose, using the untouched
  // copy, and the SSE2 result is then checked against the portable one.
  PortableOps::transpose(rows);
  Sse2Ops::transpose(regs);
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 8; ++j) ASSERT_EQ(rows[i].v[j], original[j].v[i]) << i << ", " << j;
    EXPECT_EQ(from_register(regs[i]).v, rows[i].v) << "row " << i;
  }
}

// The wider forms, each 128-bit lane against the reference: AVX2 (two halves) and AVX-512
// (four quarters).
TEST(Lanes16, WideOperationsEqualTheScalarReferenceInEveryLane) {
  using P = PortableOps;
  using avx2_probe::Op;
  // What the shared loop needs for each wide level. `runs` comes from the processor, and the
  // function pointers are called only when it is true, because executing the instructions
  // elsewhere would be an illegal instruction.
  struct Probe {
    const char* name;
    bool runs;
    int parts;  // Lanes8 side by side
    bool (*apply)(Op, const std::int16_t*, const std::int16_t*, const std::int16_t*, std::int16_t,
                  std::int16_t*);
    bool (*transpose)(std::int16_t* rows);
  };
  const CpuFeatures cpu = detect_cpu_features();
  const Probe probes[] = {{"avx2", cpu.avx2, 2, avx2_probe::apply, avx2_probe::transpose},
                          {"avx512", cpu.avx512, 4, avx512_probe::apply, avx512_probe::transpose}};
  struct Case {
    Op op;
    Lanes8 (*portable)(Lanes8 a, Lanes8 b, Lanes8 mask, std::int16_t c);
  };
  const Case cases[] = {
      {Op::Splat, [](Lanes8, Lanes8, Lanes8, std::int16_t c) { return P::splat(c); }},
      {Op::Adds, [](Lanes8 a, Lanes8 b, Lanes8, std::int16_t) { return P::adds(a, b); }},
      {Op::Subs, [](Lanes8 a, Lanes8 b, Lanes8, std::int16_t) { return P::subs(a, b); }},
      {Op::Mulhi, [](Lanes8 a, Lanes8, Lanes8, std::int16_t c) { return P::mulhi(a, c); }},
      {Op::MulhiLanes, [](Lanes8 a, Lanes8 b, Lanes8, std::int16_t) { return P::mulhi_lanes(a, b); }},
      {Op::Twice, [](Lanes8 a, Lanes8, Lanes8, std::int16_t) { return P::twice(a); }},
      {Op::Sra1, [](Lanes8 a, Lanes8, Lanes8, std::int16_t) { return P::sra1(a); }},
      {Op::Sra, [](Lanes8 a, Lanes8, Lanes8, std::int16_t c) { return P::sra(a, c & 15); }},
      {Op::Select, [](Lanes8 a, Lanes8 b, Lanes8 m, std::int16_t) { return P::select(m, a, b); }},
      {Op::ClampByte, [](Lanes8 a, Lanes8, Lanes8, std::int16_t) { return P::clamp_byte(a); }},
  };
  int ran = 0;
  for (const Probe& probe : probes) {
    if (!probe.runs) continue;
    ++ran;
    // Width is the number of 16-bit values in a register: 16 for AVX2, 32 for AVX-512.
    const int parts = probe.parts, width = 8 * parts;
    std::mt19937 rng(7);
    for (const Case& op : cases)
      for (int n = 0; n < 3000; ++n) {
        // Sized for the widest level, four parts; AVX2 uses the first two.
        Lanes8 a[4], b[4], m[4];
        for (int h = 0; h < parts; ++h)
          a[h] = random_lanes(rng), b[h] = random_lanes(rng), m[h] = random_lanes(rng);
        // One scalar serves the whole register, so every part is compared using the same c.
        const std::int16_t c = random_lanes(rng).v[0];
        std::int16_t a16[32], b16[32], m16[32], out[32];
        for (int h = 0; h < parts; ++h) {
          std::memcpy(a16 + 8 * h, a[h].v.data(), 16);
          std::memcpy(b16 + 8 * h, b[h].v.data(), 16);
          std::memcpy(m16 + 8 * h, m[h].v.data(), 16);
        }
        // The probe returns false if its source was compiled without the level, so a processor
        // that has the level fails here instead of passing with nothing compared.
        ASSERT_TRUE(probe.apply(op.op, a16, b16, m16, c, out)) << probe.name;
        // Each part is compared with its own portable run, so an operation that mixed values
        // between 128-bit lanes would show up, with the lane in the message.
        for (int h = 0; h < parts; ++h) {
          Lanes8 got;
          std::memcpy(got.v.data(), out + 8 * h, 16);
          ASSERT_EQ(got.v, op.portable(a[h], b[h], m[h], c).v)
              << probe.name << " op " << static_cast<int>(op.op) << " case " << n << " lane " << h;
        }
      }

    // One block in each 128-bit lane of the rows, all turned at once.
    std::int16_t rows[8 * 32], original[8 * 32];
    // Rows are packed at the current width, not at 32, to match the row spacing the probe uses.
    for (int i = 0; i < 8 * width; ++i) rows[i] = random_lanes(rng).v[0];
    std::memcpy(original, rows, sizeof rows);
    ASSERT_TRUE(probe.transpose(rows)) << probe.name;
    // Every part is a separate 8x8 block that must stay in its own 128-bit lane. For AVX2 with h =
    // 1, i = 2, j = 3, the value at 16 * 2 + 8 + 3 = 43 must be the original one at 16 * 3 + 8 + 2
    // = 58.
    for (int h = 0; h < parts; ++h)
      for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
          ASSERT_EQ(rows[width * i + 8 * h + j], original[width * j + 8 * h + i])
              << probe.name << h << i << j;
  }
  // Reports a skip when neither level ran, so an empty run is not counted as a pass.
  if (ran == 0) GTEST_SKIP() << "no AVX2 on this processor";
}

#endif

}  // namespace
}  // namespace psx::platform::lanes16
