// Blocks of coefficients as an encoder makes them from 8 x 8 pictures (gradients, noise,
// hard edges, a checkerboard), dequantised for both decoding paths, with the exact
// transform of the integer path's coefficients for comparison.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "formats/mdec_tables.h"
#include "vidmora/core/idct_chen_wang.h"

namespace psx::vidmora::testing {

struct GeneratedBlock {
  Block integer_path{};  // (level x table) >> 4
  Block mmx_path{};      // 16-bit (level x table) doubled, low 4 bits cleared
  double exact[64]{};    // 2 x the ideal inverse transform of integer_path + 128, clamped
};

inline double basis(int k, int u) {
  return (u == 0 ? std::sqrt(0.5) : 1.0) * std::cos((2 * k + 1) * u * std::numbers::pi / 16);
}

inline GeneratedBlock generate_block(std::mt19937& rng) {
  const int scale = 1 + static_cast<int>(rng() % 16);
  const int kind = static_cast<int>(rng() % 4);
  const double gx = static_cast<int>(rng() % 60) - 30, gy = static_cast<int>(rng() % 60) - 30;
  const double base = static_cast<double>(rng() % 256);
  double px[64];
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      double v = base + gx * (x - 3.5) / 4 + gy * (y - 3.5) / 4;
      if (kind == 1) v += static_cast<int>(rng() % 80) - 40;
      if (kind == 2) v = x + static_cast<int>(gx / 10) > 4 ? 240 : 10;
      if (kind == 3) v = ((x + y) & 1) ? 255 : 0;
      px[y * 8 + x] = std::clamp(v, 0.0, 255.0);
    }
  GeneratedBlock b;
  for (int k = 0; k < 64; ++k) {
    const int r = mdec::kZigzagToRaster[static_cast<std::size_t>(k)];
    const int u = r % 8, v = r / 8;
    double f = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) f += (px[y * 8 + x] - 128) / 2 * basis(x, u) * basis(y, v);
    f /= 4;
    const int table = k == 0 ? 16 : mdec::kBaseQuant[static_cast<std::size_t>(r)] * scale;
    const int level = std::clamp(static_cast<int>(std::lround(f * 16 / table)), -512, 511);
    b.integer_path[static_cast<std::size_t>(r)] = static_cast<std::int16_t>((level * table) >> 4);
    const auto product = static_cast<std::int16_t>(level * table);
    b.mmx_path[static_cast<std::size_t>(r)] =
        static_cast<std::int16_t>(static_cast<std::int16_t>(product * 2) & 0xFFF0);
  }
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      double s = 0;
      for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u)
          s += b.integer_path[static_cast<std::size_t>(v * 8 + u)] * basis(x, u) * basis(y, v);
      b.exact[y * 8 + x] = std::clamp(2 * s / 4 + 128, 0.0, 255.0);
    }
  return b;
}

}  // namespace psx::vidmora::testing
