// The lane arithmetic of Vidmora's AAN transform, written once over the lane operations of
// platform/cpu/lanes16.h (`Ops` = PortableOps on Lanes8 or Sse2Ops on __m128i) so that the
// portable and the SSE2 kernels run the very same sequence of operations.
//
// Scale: the prescale leaves a(u) a(v) R / 4 for a coefficient R, which this path's
// dequantisation makes 32 times the integer path's; one doubling more keeps a bit of
// precision, and the two passes give 64 times the output sample around 0, descaled with
// rounding at the end. The multipliers are the shared Qn constants of
// formats/mdec_tables.h; each product's high half is doubled back with saturating adds
// 16 - n times (mul_q15, mul_q14, mul_q13).
// Magnitudes: samples of 0..255 are +-8192 at that scale; overshoot of real blocks stays
// well inside 16 bits, and beyond that the adds saturate, which keeps the result bounded.
#pragma once

#include <cstdint>

#include "formats/mdec_tables.h"
#include "platform/cpu/lanes16.h"

namespace psx::vidmora::lanes {

using mdec::kAan2C2MinusC6Q14;
using mdec::kAan2C2PlusC6Q13;
using mdec::kAan2C6Q15;
using mdec::kAanSqrt2Q14;
inline constexpr int kDescaleShift = 6;

template <class Ops, class V>
inline V mul_q15(V x, std::int16_t c) {
  return Ops::twice(Ops::mulhi(x, c));
}
template <class Ops, class V>
inline V mul_q14(V x, std::int16_t c) {
  return Ops::twice(Ops::twice(Ops::mulhi(x, c)));
}
template <class Ops, class V>
inline V mul_q13(V x, std::int16_t c) {
  return Ops::twice(Ops::twice(Ops::twice(Ops::mulhi(x, c))));
}

// One 1-D pass over eight vectors: x[u] holds input u of every lane; on return x[k]
// holds output k.
template <class Ops, class V>
inline void aan_pass(V (&x)[8]) {
  const V t10 = Ops::adds(x[0], x[4]);
  const V t11 = Ops::subs(x[0], x[4]);
  const V t13 = Ops::adds(x[2], x[6]);
  const V t12 = Ops::subs(mul_q14<Ops>(Ops::subs(x[2], x[6]), kAanSqrt2Q14), t13);
  const V e0 = Ops::adds(t10, t13);
  const V e3 = Ops::subs(t10, t13);
  const V e1 = Ops::adds(t11, t12);
  const V e2 = Ops::subs(t11, t12);

  const V z13 = Ops::adds(x[5], x[3]);
  const V z10 = Ops::subs(x[5], x[3]);
  const V z11 = Ops::adds(x[1], x[7]);
  const V z12 = Ops::subs(x[1], x[7]);
  const V o7 = Ops::adds(z11, z13);
  const V o11 = mul_q14<Ops>(Ops::subs(z11, z13), kAanSqrt2Q14);
  const V s = Ops::adds(z10, z12);
  const V z5 = Ops::adds(mul_q15<Ops>(s, kAan2C6Q15), mul_q14<Ops>(s, kAan2C2MinusC6Q14));
  const V o10 = Ops::subs(mul_q14<Ops>(z12, kAan2C2MinusC6Q14), z5);
  const V o12 = Ops::subs(z5, mul_q13<Ops>(z10, kAan2C2PlusC6Q13));
  const V o6 = Ops::subs(o12, o7);
  const V o5 = Ops::subs(o11, o6);
  const V o4 = Ops::adds(o10, o5);

  x[0] = Ops::adds(e0, o7);
  x[7] = Ops::subs(e0, o7);
  x[1] = Ops::adds(e1, o6);
  x[6] = Ops::subs(e1, o6);
  x[2] = Ops::adds(e2, o5);
  x[5] = Ops::subs(e2, o5);
  x[4] = Ops::adds(e3, o4);
  x[3] = Ops::subs(e3, o4);
}

// With only x[0] non-zero every add passes it on and every product is 0, so both passes
// leave it in every output; this is the descale at the end of aan_idct for it.
inline std::uint8_t flat_sample(std::int16_t dc, std::int16_t prescale) {
  namespace l16 = platform::lanes16;
  const std::int16_t scaled = l16::mulhi(dc, prescale);
  const std::int16_t doubled = l16::adds(scaled, scaled);
  const std::int16_t descaled = l16::sar(l16::adds(doubled, 1 << (kDescaleShift - 1)), kDescaleShift);
  return static_cast<std::uint8_t>(l16::clamp_byte(l16::adds(descaled, 128)));
}

// The whole transform on rows r[0..7] of the block (lane j = column j), prescale
// included. On return r[k] holds output row k as 16-bit samples 0..255 (not yet packed).
template <class Ops, class V>
inline void aan_idct(V (&r)[8], const V (&prescale)[8], V right_half_mask) {
  for (int u = 0; u < 8; ++u) r[u] = Ops::mulhi_lanes(r[u], prescale[u]);
  // Undo the doubled and quadrupled prescale rows; floor(floor(x / 2^16) / 2^k) equals
  // floor(x / 2^(16 + k)), so this is exact.
  r[5] = Ops::select(right_half_mask, Ops::sra(r[5], 1), r[5]);
  r[6] = Ops::sra(r[6], 1);
  r[7] = Ops::sra(r[7], 2);
  for (auto& v : r) v = Ops::twice(v);
  aan_pass<Ops>(r);  // columns
  Ops::transpose(r);
  aan_pass<Ops>(r);  // rows
  const V round = Ops::splat(1 << (kDescaleShift - 1));
  const V bias = Ops::splat(128);
  for (auto& v : r) v = Ops::clamp_byte(Ops::adds(Ops::sra(Ops::adds(v, round), kDescaleShift), bias));
  Ops::transpose(r);
}

}  // namespace psx::vidmora::lanes
