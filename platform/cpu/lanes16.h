// Signed 16-bit lane arithmetic as the SIMD instructions define it (saturating adds and
// subtractions, high half of the product, arithmetic shifts): the portable reference that
// every SSE2 kernel is tested against, per value and as eight lanes.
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
inline std::int16_t mulhi(std::int16_t a, std::int16_t c) {
  return static_cast<std::int16_t>((a * c) >> 16);
}
inline std::int16_t sar(std::int16_t a, int n) { return static_cast<std::int16_t>(a >> n); }

// Eight lanes, one 128-bit register's worth.
struct Lanes8 {
  std::array<std::int16_t, 8> v;
};

// The operations of the butterflies, on eight lanes at a time.
struct PortableOps {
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
  static Lanes8 twice(Lanes8 a) { return adds(a, a); }
  static Lanes8 sra1(Lanes8 a) {
    for (auto& x : a.v) x = sar(x, 1);
    return a;
  }
};

// Rows become columns.
inline void transpose(Lanes8 (&x)[8]) {
  for (int i = 0; i < 8; ++i)
    for (int j = i + 1; j < 8; ++j) std::swap(x[i].v[j], x[j].v[i]);
}

}  // namespace psx::platform::lanes16
