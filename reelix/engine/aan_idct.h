// The fast inverse DCT of the accelerated picture path: the Arai-Agui-Nakajima
// factorisation in 16-bit fixed point, written once over a "lane" type so that the SSE2
// and AVX2 kernels and their portable reference run the very same sequence of operations.
//
// Bit widths and overflow budget:
// - Input F: dequantised coefficients, signed 16-bit with 4 fraction bits.
// - Prescale: P = high16(F x kAanPrescale[r]) where kAanPrescale = 16384 x a(u) x a(v),
//   a(0) = 1, a(k) = sqrt(2) cos(k pi / 16) (largest entry 31521 < 2^15), so
//   P = F a(u) a(v) / 4, that is 32 x the value the orthonormal AAN pass expects.
// - Pass 1 (down the columns) ends with an arithmetic shift right by 1 (scale 16),
//   pass 2 (along the rows, after a transpose) keeps scale 16; the final shift right by 4
//   gives samples. A bias of 8 on the DC row before pass 2 turns that shift into rounding
//   (the DC path adds its input to every output unchanged).
// - Every add and subtract saturates to 16 bits. Multiplications keep the high 16 bits of
//   the 32-bit product by one of the shared Qn constants (formats/mdec_tables.h); the
//   16 - n doublings come first, on the operand (saturating), which keeps the low bits
//   the product would otherwise lose:
//     kAanSqrt2Q14      (operand x 4: x 1.414213562)
//     kAan2C2PlusC6Q13  (operand x 8: x 2.613125930)
//     kAan2C2MinusC6Q14 (operand x 4: x 1.082392200)
//     kAan2C6Q15        (operand x 2: x 0.765366865)
//   and 1.847759065 = 1.082392200 + 0.765366865.
// - A block whose only non-zero prescaled value is P at (0, 0) passes both butterflies
//   unchanged (adds and subtracts of zero, products of zero), so every sample is
//   ((P >> 1) + 8) >> 4, plus the level, saturated and clamped.
// Realistic blocks come within 2 of the exact integer transform; extreme inputs saturate
// instead of wrapping.
#pragma once

#include <cstdint>

namespace psx::reelix::aan {

// The multipliers of formats/mdec_tables.h (kAanSqrt2Q14 and the others), repeated here
// so that kernels built for AVX2 need no header with shared inline functions;
// pipeline_kernels.cpp checks at compile time that they are the same.
inline constexpr std::int16_t kSqrt2Q14 = 23170;
inline constexpr std::int16_t k2C6Q15 = 25080;
inline constexpr std::int16_t k2C2MinusC6Q14 = 17734;
inline constexpr std::int16_t k2C2PlusC6Q13 = 21407;

inline constexpr std::int16_t kRoundBias = 8;
inline constexpr int kFinalShift = 4;

// One 1-D pass over eight lane vectors x[0..7] (x[u] holds coefficient u of every lane).
// `Ops` supplies splat, adds, subs, mulhi(v, constant), twice (saturating v + v) and sra1.
// With kUpperZero the caller knows x[4..7] to be zero and the adds and subtractions that
// would return their other operand unchanged are left out. Always inlined: called out of
// line it would keep the eight vectors in memory.
template <class Ops, bool kUpperZero = false, class V>
[[gnu::always_inline]] inline void butterfly(V (&x)[8], bool halve) {
  const auto adds = Ops::adds;
  const auto subs = Ops::subs;
  const auto mulhi = Ops::mulhi;
  const auto twice = Ops::twice;

  // Even part.
  const V t10 = kUpperZero ? x[0] : adds(x[0], x[4]);
  const V t11 = kUpperZero ? x[0] : subs(x[0], x[4]);
  const V t13 = kUpperZero ? x[2] : adds(x[2], x[6]);
  const V t12 = subs(mulhi(twice(twice(kUpperZero ? x[2] : subs(x[2], x[6]))), kSqrt2Q14), t13);
  const V e0 = adds(t10, t13);
  const V e3 = subs(t10, t13);
  const V e1 = adds(t11, t12);
  const V e2 = subs(t11, t12);

  // Odd part.
  const V z13 = kUpperZero ? x[3] : adds(x[5], x[3]);
  const V z10 = subs(kUpperZero ? Ops::splat(0) : x[5], x[3]);
  const V z11 = kUpperZero ? x[1] : adds(x[1], x[7]);
  const V z12 = kUpperZero ? x[1] : subs(x[1], x[7]);
  const V o7 = adds(z11, z13);
  const V o11 = mulhi(twice(twice(subs(z11, z13))), kSqrt2Q14);
  const V s = adds(z10, z12);
  const V z5 = adds(mulhi(twice(twice(s)), k2C2MinusC6Q14), mulhi(twice(s), k2C6Q15));
  const V o10 = subs(z5, mulhi(twice(twice(z12)), k2C2MinusC6Q14));
  const V o12 = subs(z5, mulhi(twice(twice(twice(z10))), k2C2PlusC6Q13));
  const V o6 = subs(o12, o7);
  const V o5 = subs(o11, o6);
  const V o4 = subs(o10, o5);

  x[0] = adds(e0, o7);
  x[7] = subs(e0, o7);
  x[1] = adds(e1, o6);
  x[6] = subs(e1, o6);
  x[2] = adds(e2, o5);
  x[5] = subs(e2, o5);
  x[3] = adds(e3, o4);
  x[4] = subs(e3, o4);
  if (halve)
    for (V& v : x) v = Ops::sra1(v);
}

// The two passes on prescaled coefficients x[0..7] (row r in x[r]), leaving row r of the
// result, before the final shift, in x[r].
template <class Ops, class V>
[[gnu::always_inline]] inline void transform(V (&x)[8]) {
  butterfly<Ops>(x, true);
  Ops::transpose(x);
  x[0] = Ops::adds(x[0], Ops::splat(kRoundBias));
  butterfly<Ops>(x, false);
  Ops::transpose(x);
}

}  // namespace psx::reelix::aan
