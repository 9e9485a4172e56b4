// The lane arithmetic of Vidmora's AAN transform, written once over the lane operations of
// platform/cpu/lanes16.h (`Ops` = PortableOps on Lanes8, Sse2Ops on __m128i or Avx2Ops on
// __m256i) so that the portable and the SIMD kernels run the very same sequence of
// operations. Only <cstdint>-level headers here: AVX2 sources include it.
//
// Scale: the prescale leaves a(u) a(v) R / 4 for a coefficient R, which this path's
// dequantisation makes 32 times the integer path's; one doubling more keeps a bit of
// precision, and the two passes give 64 times the output sample around 0, descaled with
// rounding at the end. The multipliers are the shared Qn constants of
// formats/mdec_tables.h (checked equal where that header may be included); each product's
// high half is doubled back with saturating adds 16 - n times (mul_q15, mul_q14, mul_q13).
// Magnitudes: samples of 0..255 are +-8192 at that scale; overshoot of real blocks stays
// well inside 16 bits, and beyond that the adds saturate, which keeps the result bounded.
#pragma once

#include <cstdint>
#include <type_traits>

namespace psx::vidmora::lanes {

inline constexpr std::int16_t kSqrt2Q14 = 23170;
inline constexpr std::int16_t k2C6Q15 = 25080;
inline constexpr std::int16_t k2C2MinusC6Q14 = 17734;
inline constexpr std::int16_t k2C2PlusC6Q13 = 21407;
inline constexpr int kDescaleShift = 6;
// (x + 32) >> 6, plus 128, clamped to 0..255, equals (x + 32 + 128 x 64) >> 6 clamped for
// every 16-bit x: the floors agree, and where the one add saturates both are above 255.
inline constexpr std::int16_t kBiasedRound = (1 << (kDescaleShift - 1)) + (128 << kDescaleShift);

// A vector known to be zero in every lane. The operations below drop it where the lane
// arithmetic leaves the other operand unchanged (x + 0 and x - 0 saturate nowhere, the
// product of 0 is 0), so a transform of a block with zero rows gives the same bits with
// fewer instructions.
struct Zero {};

template <class Ops>
struct Terms {
  template <class V>
  static V adds(V a, V b) {
    return Ops::adds(a, b);
  }
  template <class V>
  static V adds(V a, Zero) {
    return a;
  }
  template <class V>
  static V adds(Zero, V b) {
    return b;
  }
  static Zero adds(Zero, Zero) { return {}; }
  template <class V>
  static V subs(V a, V b) {
    return Ops::subs(a, b);
  }
  template <class V>
  static V subs(V a, Zero) {
    return a;
  }
  template <class V>
  static V subs(Zero, V b) {
    return Ops::subs(Ops::splat(0), b);
  }
  static Zero subs(Zero, Zero) { return {}; }
  template <class V>
  static V twice(V a) {
    return Ops::twice(a);
  }
  static Zero twice(Zero) { return {}; }
  template <class V>
  static V mulhi(V a, std::int16_t c) {
    return Ops::mulhi(a, c);
  }
  static Zero mulhi(Zero, std::int16_t) { return {}; }
  template <class V, class T>
  static V value(T t) {
    if constexpr (std::is_same_v<T, Zero>) {
      return Ops::splat(0);
    } else {
      return t;
    }
  }

  template <class V>
  static auto mul_q15(V x, std::int16_t c) {
    return twice(mulhi(x, c));
  }
  template <class V>
  static auto mul_q14(V x, std::int16_t c) {
    return twice(twice(mulhi(x, c)));
  }
  template <class V>
  static auto mul_q13(V x, std::int16_t c) {
    return twice(twice(twice(mulhi(x, c))));
  }

  // One 1-D pass: input u in x_u (a vector, or Zero), output k of every lane to out[k].
  template <class V, class X0, class X1, class X2, class X3, class X4, class X5, class X6, class X7>
  static void pass(V (&out)[8], X0 x0, X1 x1, X2 x2, X3 x3, X4 x4, X5 x5, X6 x6, X7 x7) {
    const auto t10 = adds(x0, x4);
    const auto t11 = subs(x0, x4);
    const auto t13 = adds(x2, x6);
    const auto t12 = subs(mul_q14(subs(x2, x6), kSqrt2Q14), t13);
    const auto e0 = adds(t10, t13);
    const auto e3 = subs(t10, t13);
    const auto e1 = adds(t11, t12);
    const auto e2 = subs(t11, t12);

    const auto z13 = adds(x5, x3);
    const auto z10 = subs(x5, x3);
    const auto z11 = adds(x1, x7);
    const auto z12 = subs(x1, x7);
    const auto o7 = adds(z11, z13);
    const auto o11 = mul_q14(subs(z11, z13), kSqrt2Q14);
    const auto s = adds(z10, z12);
    const auto z5 = adds(mul_q15(s, k2C6Q15), mul_q14(s, k2C2MinusC6Q14));
    const auto o10 = subs(mul_q14(z12, k2C2MinusC6Q14), z5);
    const auto o12 = subs(z5, mul_q13(z10, k2C2PlusC6Q13));
    const auto o6 = subs(o12, o7);
    const auto o5 = subs(o11, o6);
    const auto o4 = adds(o10, o5);

    out[0] = value<V>(adds(e0, o7));
    out[7] = value<V>(subs(e0, o7));
    out[1] = value<V>(adds(e1, o6));
    out[6] = value<V>(subs(e1, o6));
    out[2] = value<V>(adds(e2, o5));
    out[5] = value<V>(subs(e2, o5));
    out[4] = value<V>(adds(e3, o4));
    out[3] = value<V>(subs(e3, o4));
  }

  // `used` leading rows (or columns) holding coefficients, rounded up to the sizes the
  // transform has forms for: 1, 2, 4 or 8. (A member, as everything here is kept apart
  // per instruction set.)
  static int form_size(int used) { return used <= 1 ? 1 : used <= 2 ? 2 : used <= 4 ? 4 : 8; }

  template <int I, int Used, class V>
  static auto input(const V (&x)[8]) {
    if constexpr (I < Used) {
      return x[I];
    } else {
      return Zero{};
    }
  }
  // A pass over x[0..7] where x[Used..7] are zero.
  template <int Used, class V>
  static void pass_over(V (&x)[8]) {
    pass(x, input<0, Used>(x), input<1, Used>(x), input<2, Used>(x), input<3, Used>(x), input<4, Used>(x),
         input<5, Used>(x), input<6, Used>(x), input<7, Used>(x));
  }
};

// One 1-D pass over eight vectors: x[u] holds input u of every lane; on return x[k]
// holds output k.
template <class Ops, class V>
inline void aan_pass(V (&x)[8]) {
  Terms<Ops>::template pass_over<8>(x);
}

// What a kernel adds to the lane operations: a transpose that need only fill r[0..Used-1]
// (the rest are not read), and whether its packing to bytes saturates to 0..255 by itself,
// so that the clamping before it changes nothing and may go.
template <class Ops>
struct FullTranspose {
  template <int Used, class V>
  static void transpose_used(V (&r)[8]) {
    Ops::transpose(r);
  }
  static constexpr bool kPackSaturates = false;
};

// The whole transform on rows r[0..7] of the block (lane j = column j), prescale
// included, for a block whose coefficients lie in rows 0..Rows-1 and columns
// 0..Columns-1 (the rest zero). On return r[k] holds output row k as 16-bit samples
// 0..255, or to be packed with saturation to 0..255 when Kernel::kPackSaturates. Rows
// beyond Rows are neither read nor needed.
template <class Ops, int Rows, int Columns, class Kernel = FullTranspose<Ops>, class V>
inline void aan_idct_within(V (&r)[8], const V (&prescale)[8], V right_half_mask) {
  using T = Terms<Ops>;
  for (int u = 0; u < Rows; ++u) r[u] = Ops::mulhi_lanes(r[u], prescale[u]);
  // Undo the doubled and quadrupled prescale rows; floor(floor(x / 2^16) / 2^k) equals
  // floor(x / 2^(16 + k)), so this is exact.
  if constexpr (Rows > 5) r[5] = Ops::select(right_half_mask, Ops::sra(r[5], 1), r[5]);
  if constexpr (Rows > 6) r[6] = Ops::sra(r[6], 1);
  if constexpr (Rows > 7) r[7] = Ops::sra(r[7], 2);
  for (int u = 0; u < Rows; ++u) r[u] = Ops::twice(r[u]);
  T::template pass_over<Rows>(r);  // columns
  // Each pass works lane by lane, so columns from Columns on stay zero.
  Kernel::template transpose_used<Columns>(r);
  T::template pass_over<Columns>(r);  // rows
  if constexpr (Kernel::kPackSaturates) {
    // The bias goes in before the shift: the same byte once packed (see kBiasedRound).
    const V biased_round = Ops::splat(kBiasedRound);
    for (auto& v : r) v = Ops::sra(Ops::adds(v, biased_round), kDescaleShift);
  } else {
    const V round = Ops::splat(1 << (kDescaleShift - 1));
    const V bias = Ops::splat(128);
    for (auto& v : r) v = Ops::clamp_byte(Ops::adds(Ops::sra(Ops::adds(v, round), kDescaleShift), bias));
  }
  Ops::transpose(r);
}

template <class Ops, class V>
inline void aan_idct(V (&r)[8], const V (&prescale)[8], V right_half_mask) {
  aan_idct_within<Ops, 8, 8>(r, prescale, right_half_mask);
}

// A block whose only non-zero coefficient is the DC: every add passes it on and every
// product is 0, so both passes leave it in every output, and the transform is its
// prescale, doubling and descale. `dc` holds the DC in every lane; so does the result.
template <class Ops, class V>
inline V aan_flat(V dc, V prescale_dc) {
  const V scaled = Ops::twice(Ops::mulhi_lanes(dc, prescale_dc));
  const V descaled = Ops::sra(Ops::adds(scaled, Ops::splat(1 << (kDescaleShift - 1))), kDescaleShift);
  return Ops::clamp_byte(Ops::adds(descaled, Ops::splat(128)));
}

// Runs the form of the transform that fits a block of `rows` x `columns` (each 1, 2, 4
// or 8; 1 x 1 is aan_flat's case and is handled there).
template <class Ops, class Kernel, class V>
inline void aan_idct_sized(int rows, int columns, V (&r)[8], const V (&prescale)[8], V right_half_mask) {
  const auto for_rows = [&]<int Rows>() {
    switch (columns) {
      case 1: return aan_idct_within<Ops, Rows, 1, Kernel>(r, prescale, right_half_mask);
      case 2: return aan_idct_within<Ops, Rows, 2, Kernel>(r, prescale, right_half_mask);
      case 4: return aan_idct_within<Ops, Rows, 4, Kernel>(r, prescale, right_half_mask);
      default: return aan_idct_within<Ops, Rows, 8, Kernel>(r, prescale, right_half_mask);
    }
  };
  switch (rows) {
    case 1: return for_rows.template operator()<1>();
    case 2: return for_rows.template operator()<2>();
    case 4: return for_rows.template operator()<4>();
    default: return for_rows.template operator()<8>();
  }
}

}  // namespace psx::vidmora::lanes
