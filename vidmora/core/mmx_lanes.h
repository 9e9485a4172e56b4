// The lane arithmetic of the AAN transform, written once over a lane type so that the
// portable and the SSE2 kernels run the very same sequence of operations. A lane type V
// (eight 16-bit lanes) offers, found by argument-dependent lookup: adds, subs (saturating
// at 16 bits), mulhi (high half of the 16 x 16 product), srai, select, clamp_byte,
// transpose of eight V, and V::splat.
//
// Scale: the prescale leaves a(u) a(v) R / 4 for a coefficient R, which this path's
// dequantisation makes 32 times the integer path's; one doubling more keeps a bit of
// precision, and the two passes give 64 times the output sample around 0, descaled with
// rounding at the end. Multipliers by constants:
//   23170 = sqrt(2) in Q14,        17734 = 1.082392 (2 (c2 - c6)) in Q14,
//   25080 = 0.765367 (2 c6) in Q15, 21407 = 2.613126 (2 (c2 + c6)) in Q13;
// the product's high half is doubled back with saturating adds (2, 1 or 3 times).
// Magnitudes: samples of 0..255 are +-8192 at that scale; overshoot of real blocks stays
// well inside 16 bits, and beyond that the adds saturate, which keeps the result bounded.
#pragma once

#include <cstdint>

namespace psx::vidmora::lanes {

inline constexpr std::int16_t kSqrt2Q14 = 23170;
inline constexpr std::int16_t kC2MinusC6Q14 = 17734;
inline constexpr std::int16_t kC6Q15 = 25080;
inline constexpr std::int16_t kC2PlusC6Q13 = 21407;
inline constexpr int kDescaleShift = 6;

template <class V>
inline V twice(V x) { return adds(x, x); }
template <class V>
inline V mul_q15(V x, std::int16_t c) { return twice(mulhi(x, c)); }
template <class V>
inline V mul_q14(V x, std::int16_t c) { return twice(twice(mulhi(x, c))); }
template <class V>
inline V mul_q13(V x, std::int16_t c) { return twice(twice(twice(mulhi(x, c)))); }

// One 1-D pass over eight vectors: x[u] holds input u of every lane; on return x[k]
// holds output k.
template <class V>
inline void aan_pass(V (&x)[8]) {
  const V t10 = adds(x[0], x[4]);
  const V t11 = subs(x[0], x[4]);
  const V t13 = adds(x[2], x[6]);
  const V t12 = subs(mul_q14(subs(x[2], x[6]), kSqrt2Q14), t13);
  const V e0 = adds(t10, t13);
  const V e3 = subs(t10, t13);
  const V e1 = adds(t11, t12);
  const V e2 = subs(t11, t12);

  const V z13 = adds(x[5], x[3]);
  const V z10 = subs(x[5], x[3]);
  const V z11 = adds(x[1], x[7]);
  const V z12 = subs(x[1], x[7]);
  const V o7 = adds(z11, z13);
  const V o11 = mul_q14(subs(z11, z13), kSqrt2Q14);
  const V s = adds(z10, z12);
  const V z5 = adds(mul_q15(s, kC6Q15), mul_q14(s, kC2MinusC6Q14));
  const V o10 = subs(mul_q14(z12, kC2MinusC6Q14), z5);
  const V o12 = subs(z5, mul_q13(z10, kC2PlusC6Q13));
  const V o6 = subs(o12, o7);
  const V o5 = subs(o11, o6);
  const V o4 = adds(o10, o5);

  x[0] = adds(e0, o7);
  x[7] = subs(e0, o7);
  x[1] = adds(e1, o6);
  x[6] = subs(e1, o6);
  x[2] = adds(e2, o5);
  x[5] = subs(e2, o5);
  x[4] = adds(e3, o4);
  x[3] = subs(e3, o4);
}

// With only x[0] non-zero every add passes it on and every product is 0, so both passes
// leave it in every output; this is the descale at the end of aan_idct for it.
inline std::uint8_t flat_sample(std::int16_t dc, std::int16_t prescale, std::int16_t (*adds)(std::int16_t, std::int16_t)) {
  const auto scaled = static_cast<std::int16_t>((dc * prescale) >> 16);
  const std::int16_t doubled = adds(scaled, scaled);
  const auto descaled = static_cast<std::int16_t>(adds(doubled, 1 << (kDescaleShift - 1)) >> kDescaleShift);
  const std::int16_t biased = adds(descaled, 128);
  return static_cast<std::uint8_t>(biased < 0 ? 0 : biased > 255 ? 255 : biased);
}

// The whole transform on rows r[0..7] of the block (lane j = column j), prescale
// included. On return r[k] holds output row k as 16-bit samples 0..255 (not yet packed).
template <class V>
inline void aan_idct(V (&r)[8], const V (&prescale)[8], V right_half_mask) {
  for (int u = 0; u < 8; ++u) r[u] = mulhi(r[u], prescale[u]);
  // Undo the doubled and quadrupled prescale rows; floor(floor(x / 2^16) / 2^k) equals
  // floor(x / 2^(16 + k)), so this is exact.
  r[5] = select(right_half_mask, srai(r[5], 1), r[5]);
  r[6] = srai(r[6], 1);
  r[7] = srai(r[7], 2);
  for (auto& v : r) v = twice(v);
  aan_pass(r);  // columns
  transpose(r);
  aan_pass(r);  // rows
  const V round = V::splat(1 << (kDescaleShift - 1));
  const V bias = V::splat(128);
  for (auto& v : r) v = clamp_byte(adds(srai(adds(v, round), kDescaleShift), bias));
  transpose(r);
}

}  // namespace psx::vidmora::lanes
