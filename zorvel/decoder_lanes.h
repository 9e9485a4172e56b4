// 16-bit lane operations as the SIMD instructions define them, for the portable kernels.
#pragma once

#include <algorithm>
#include <cstdint>

namespace psx::zorvel::lanes {

inline std::int16_t sat16(std::int32_t v) {
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, -32768, 32767));
}
inline std::int16_t adds(std::int16_t a, std::int16_t b) { return sat16(a + b); }
inline std::int16_t subs(std::int16_t a, std::int16_t b) { return sat16(a - b); }
// High half of the signed 32-bit product.
inline std::int16_t mulhi(std::int16_t a, std::int16_t c) { return static_cast<std::int16_t>((a * c) >> 16); }
inline std::int16_t sar(std::int16_t a, int n) { return static_cast<std::int16_t>(a >> n); }

}  // namespace psx::zorvel::lanes
