// Signed 16-bit lane arithmetic as the SIMD instructions define it (saturating adds and
// subtractions, high half of the product, arithmetic shifts, masks, clamping to a byte):
// the portable reference that every SSE2 kernel is tested against, per value and as eight
// lanes. lanes16_sse2.h has the same operations on registers.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace psx::platform::lanes16 {

inline std::int16_t sat16(std::int32_t v) {
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, -32768, 32767));
}
inline std::int16_t adds(std::int16_t a, std::int16_t b) { return sat16(a + b); }
inline std::int16_t subs(std::int16_t a, std::int16_t b) { return sat16(a - b); }
// High 16 bits of the signed 32-bit product.
inline std::int16_t mulhi(std::int16_t a, std::int16_t c) { return static_cast<std::int16_t>((a * c) >> 16); }
inline std::int16_t sar(std::int16_t a, int n) { return static_cast<std::int16_t>(a >> n); }
inline std::int16_t clamp_byte(std::int16_t a) { return std::clamp<std::int16_t>(a, 0, 255); }

// One lane: the operations on a single value, for kernels that walk a block value by value.
struct ScalarOps {
  static std::int16_t adds(std::int16_t a, std::int16_t b) { return lanes16::adds(a, b); }
  static std::int16_t subs(std::int16_t a, std::int16_t b) { return lanes16::subs(a, b); }
  static std::int16_t mulhi(std::int16_t a, std::int16_t c) { return lanes16::mulhi(a, c); }
};

// Eight lanes, one 128-bit register's worth.
struct Lanes8 {
  std::array<std::int16_t, 8> v;
};

inline void transpose(Lanes8 (&x)[8]);

// The lane operations on eight lanes at a time.
struct PortableOps {
  static Lanes8 splat(std::int16_t c) {
    Lanes8 r;
    r.v.fill(c);
    return r;
  }
  static Lanes8 adds(Lanes8 a, Lanes8 b) {
    for (int i = 0; i < 8; ++i) a.v[i] = lanes16::adds(a.v[i], b.v[i]);
    return a;
  }
  static Lanes8 subs(Lanes8 a, Lanes8 b) {
    for (int i = 0; i < 8; ++i) a.v[i] = lanes16::subs(a.v[i], b.v[i]);
    return a;
  }
  static Lanes8 mulhi(Lanes8 a, std::int16_t c) {
    for (auto& x : a.v) x = lanes16::mulhi(x, c);
    return a;
  }
  // Each lane by the same lane of `b`.
  static Lanes8 mulhi_lanes(Lanes8 a, Lanes8 b) {
    for (int i = 0; i < 8; ++i) a.v[i] = lanes16::mulhi(a.v[i], b.v[i]);
    return a;
  }
  static Lanes8 twice(Lanes8 a) { return adds(a, a); }
  static Lanes8 sra1(Lanes8 a) { return sra(a, 1); }
  static Lanes8 sra(Lanes8 a, int n) {
    for (auto& x : a.v) x = sar(x, n);
    return a;
  }
  // Bits of `mask` that are set take `yes`, the others `no`.
  static Lanes8 select(Lanes8 mask, Lanes8 yes, Lanes8 no) {
    for (int i = 0; i < 8; ++i)
      yes.v[i] = static_cast<std::int16_t>((mask.v[i] & yes.v[i]) | (~mask.v[i] & no.v[i]));
    return yes;
  }
  static Lanes8 clamp_byte(Lanes8 a) {
    for (auto& x : a.v) x = lanes16::clamp_byte(x);
    return a;
  }
  static void transpose(Lanes8 (&x)[8]) { lanes16::transpose(x); }
};

// Rows become columns.
inline void transpose(Lanes8 (&x)[8]) {
  for (int i = 0; i < 8; ++i)
    for (int j = i + 1; j < 8; ++j) std::swap(x[i].v[j], x[j].v[i]);
}

}  // namespace psx::platform::lanes16
