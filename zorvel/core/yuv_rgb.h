// One pixel of Zorvel's colour conversion, shared by both decoders. Products and sums are
// 32-bit and wrap as the original arithmetic does (only hostile streams get there).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "zorvel/core/picture.h"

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

// The six inverse-transform outputs of a macroblock (Cr, Cb, Y0..Y3, 64 values each, of
// any integer type) to its 16 x 16 pixels.
template <class Blocks>
void macroblock_to_rgb(const Blocks& mb, MacroblockRgb& out) {
  const auto& cr = mb[0];
  const auto& cb = mb[1];
  for (std::size_t line = 0; line < 16; ++line) {
    const std::size_t luma_row = (line & 7) * 8;
    const std::size_t chroma_row = (line >> 1) * 8;
    for (std::size_t half = 0; half < 2; ++half) {
      const auto& luma = mb[2 + (line >> 3) * 2 + half];
      const std::size_t at = line * 16 + half * 8;
      for (std::size_t column = 0; column < 8; ++column) {
        const std::size_t c = chroma_row + half * 4 + (column >> 1);
        const Rgb p = pixel(luma[luma_row + column], cb[c], cr[c]);
        out.r[at + column] = p.r;
        out.g[at + column] = p.g;
        out.b[at + column] = p.b;
      }
    }
  }
}

}  // namespace psx::zorvel::colour
