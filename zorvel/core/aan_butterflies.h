// The AAN one-dimensional inverse DCT of the fast decoder, written once over a lane type so
// that the portable kernel (one 16-bit value) and the SSE2 kernel (eight of them) run the
// same sequence of saturating adds and high-half multiplies. `Ops` provides adds, subs and
// mulhi(v, constant) with the semantics of the SIMD instructions.
#pragma once

#include <cstdint>

#include "formats/mdec_tables.h"

namespace psx::zorvel::aan {

// The shared Qn multipliers; here the product's high half is doubled afterwards.
using mdec::kAan2C2MinusC6Q14;
using mdec::kAan2C2PlusC6Q13;
using mdec::kAan2C6Q15;
using mdec::kAanSqrt2Q14;

template <class Ops, class V>
V twice(V v) {
  return Ops::adds(v, v);
}
// v times a Q15 constant: the high half of the product is half of it.
template <class Ops, class V>
V mul15(V v, std::int16_t c) {
  return twice<Ops>(Ops::mulhi(v, c));
}

// The last steps, shared by the full butterflies and the shortened ones.
template <class Ops, class V>
[[gnu::always_inline]] inline void combine(V e0, V e1, V e2, V e3, V o7, V o10, V o11, V o12, V (&y)[8]) {
  const V o6 = Ops::subs(o12, o7);
  const V o5 = Ops::subs(o11, o6);
  const V o4 = Ops::adds(o10, o5);
  y[0] = Ops::adds(e0, o7);
  y[7] = Ops::subs(e0, o7);
  y[1] = Ops::adds(e1, o6);
  y[6] = Ops::subs(e1, o6);
  y[2] = Ops::adds(e2, o5);
  y[5] = Ops::subs(e2, o5);
  y[4] = Ops::adds(e3, o4);
  y[3] = Ops::subs(e3, o4);
}

// x[0..7] (coefficients 0..7 along one direction) to y[0..7] (samples), at gain 1.
template <class Ops, class V>
[[gnu::always_inline]] inline void butterflies(const V (&x)[8], V (&y)[8]) {
  // Even part.
  const V t10 = Ops::adds(x[0], x[4]);
  const V t11 = Ops::subs(x[0], x[4]);
  const V t13 = Ops::adds(x[2], x[6]);
  // sqrt(2) d - t13
  const V t12 = Ops::subs(twice<Ops>(mul15<Ops>(Ops::subs(x[2], x[6]), kAanSqrt2Q14)), t13);
  const V e0 = Ops::adds(t10, t13);
  const V e3 = Ops::subs(t10, t13);
  const V e1 = Ops::adds(t11, t12);
  const V e2 = Ops::subs(t11, t12);
  // Odd part.
  const V z13 = Ops::adds(x[5], x[3]);
  const V z10 = Ops::subs(x[5], x[3]);
  const V z11 = Ops::adds(x[1], x[7]);
  const V z12 = Ops::subs(x[1], x[7]);
  const V o7 = Ops::adds(z11, z13);
  const V o11 = twice<Ops>(mul15<Ops>(Ops::subs(z11, z13), kAanSqrt2Q14));  // sqrt(2) (z11 - z13)
  const V s = Ops::adds(z10, z12);
  // 1.8478 s, 1.0824 z12 - z5, z5 - 2.6131 z10
  const V z5 = Ops::adds(mul15<Ops>(s, kAan2C6Q15), twice<Ops>(mul15<Ops>(s, kAan2C2MinusC6Q14)));
  const V o10 = Ops::subs(twice<Ops>(mul15<Ops>(z12, kAan2C2MinusC6Q14)), z5);
  const V o12 = Ops::subs(z5, twice<Ops>(twice<Ops>(mul15<Ops>(z10, kAan2C2PlusC6Q13))));
  combine<Ops>(e0, e1, e2, e3, o7, o10, o11, o12, y);
}

// butterflies() when x[3..7] are zero, the steps on zeros left out: adds(a, 0), subs(a, 0)
// and adds(0, a) are a; subs(0, 0) and mulhi(0, c) are 0. So t10 = t11 = x0, t13 = x2,
// z13 = z10 = 0, z11 = z12 = s = o7 = x1 and o12 = z5.
template <class Ops, class V>
[[gnu::always_inline]] inline void butterflies_low3(const V (&x)[3], V (&y)[8]) {
  const V t12 = Ops::subs(twice<Ops>(mul15<Ops>(x[2], kAanSqrt2Q14)), x[2]);
  const V e0 = Ops::adds(x[0], x[2]);
  const V e3 = Ops::subs(x[0], x[2]);
  const V e1 = Ops::adds(x[0], t12);
  const V e2 = Ops::subs(x[0], t12);
  const V o11 = twice<Ops>(mul15<Ops>(x[1], kAanSqrt2Q14));
  const V z5 = Ops::adds(mul15<Ops>(x[1], kAan2C6Q15), twice<Ops>(mul15<Ops>(x[1], kAan2C2MinusC6Q14)));
  const V o10 = Ops::subs(twice<Ops>(mul15<Ops>(x[1], kAan2C2MinusC6Q14)), z5);
  combine<Ops>(e0, e1, e2, e3, x[1], o10, o11, z5, y);
}

}  // namespace psx::zorvel::aan
