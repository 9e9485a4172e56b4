// One pixel of Zorvel's colour conversion, shared by both decoders. Products and sums are
// 32-bit and wrap as the original arithmetic does (only hostile streams get there).
#pragma once

#include <algorithm>
#include <cstdint>

namespace psx::zorvel::colour {

inline std::int32_t wrap_mul(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
inline std::int32_t wrap_add(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline std::int32_t wrap_sub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
inline std::uint8_t clamp255(std::int32_t v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

struct Rgb {
  std::uint8_t r, g, b;
};

// `luma` and the chroma values are inverse-transform outputs (luma before its + 128).
inline Rgb pixel(std::int32_t luma, std::int32_t cb, std::int32_t cr) {
  const std::int32_t y = wrap_add(luma, 128);
  const std::int32_t r = wrap_add(y, wrap_mul(91881, cr) >> 16);
  const std::int32_t g = wrap_sub(y, wrap_add(wrap_mul(22550, cb), wrap_mul(46786, cr)) >> 16);
  const std::int32_t b = wrap_add(y, wrap_sub(wrap_mul(116117, cb), wrap_mul(79, cr)) >> 16);
  return {clamp255(r), clamp255(g), clamp255(b)};
}

// Pixel (line, column) of a macroblock: its luma block and offset, and its chroma offset.
inline int luma_block(int line, int column) { return 2 + (line >> 3) * 2 + (column >> 3); }
inline int luma_offset(int line, int column) { return (line & 7) * 8 + (column & 7); }
inline int chroma_offset(int line, int column) { return (line >> 1) * 8 + (column >> 1); }

}  // namespace psx::zorvel::colour
