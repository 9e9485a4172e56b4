#include "vidmora/core/idct_chen_wang.h"

#include <algorithm>
#include <array>

namespace psx::vidmora {
namespace {

// 2048 x sqrt(2) x cos(k pi / 16): 2841 = k 1, 2676 = k 2, 2408 = k 3, 1609 = k 5,
// 1108 = k 6, 565 = k 7; 181 / 256 = 1 / sqrt(2).
constexpr std::int64_t W1 = 2841, W2 = 2676, W3 = 2408, W5 = 1609, W6 = 1108, W7 = 565;

// Inputs are 16-bit. The reference works in 32 bits; extreme inputs (far beyond what an
// encoder produces) would overflow there, so sums are taken in 64 bits, which gives the
// same result wherever the 32-bit arithmetic does not overflow. Row results keep their
// low 16 bits as the reference's short block does; column results are clipped.
inline std::int16_t clip(std::int64_t v) {
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -256, 255));
}

// The butterflies shared by both passes; the column pass rounds its first-stage
// products (+4, >> 3), the row pass keeps them whole (+0, >> 0). x0 and x1 come scaled
// and x0 rounded. Results are in output order, before the pass's final shift.
template <int Round, int Shift>
std::array<std::int64_t, 8> butterflies(std::int64_t x0, std::int64_t x1, std::int64_t x2, std::int64_t x3,
                                        std::int64_t x4, std::int64_t x5, std::int64_t x6, std::int64_t x7) {
  std::int64_t x8 = W7 * (x4 + x5) + Round;
  x4 = (x8 + (W1 - W7) * x4) >> Shift;
  x5 = (x8 - (W1 + W7) * x5) >> Shift;
  x8 = W3 * (x6 + x7) + Round;
  x6 = (x8 - (W3 - W5) * x6) >> Shift;
  x7 = (x8 - (W3 + W5) * x7) >> Shift;

  x8 = x0 + x1;
  x0 -= x1;
  x1 = W6 * (x3 + x2) + Round;
  x2 = (x1 - (W2 + W6) * x2) >> Shift;
  x3 = (x1 + (W2 - W6) * x3) >> Shift;
  x1 = x4 + x6;
  x4 -= x6;
  x6 = x5 + x7;
  x5 -= x7;

  x7 = x8 + x3;
  x8 -= x3;
  x3 = x0 + x2;
  x0 -= x2;
  x2 = (181 * (x4 + x5) + 128) >> 8;
  x4 = (181 * (x4 - x5) + 128) >> 8;
  return {x7 + x1, x3 + x2, x0 + x4, x8 + x6, x8 - x6, x0 - x4, x3 - x2, x7 - x1};
}

// Input shifted left by 11, rounding 128, output shifted right by 8; a row of zero AC
// values becomes its DC shifted left by 3.
void idct_row(std::int16_t* b) {
  if (!(b[1] | b[2] | b[3] | b[4] | b[5] | b[6] | b[7])) {
    const auto dc = static_cast<std::int16_t>(b[0] * 8);
    for (int i = 0; i < 8; ++i) b[i] = dc;
    return;
  }
  const auto out =
      butterflies<0, 0>(static_cast<std::int64_t>(b[0]) * 2048 + 128, static_cast<std::int64_t>(b[4]) * 2048,
                        b[6], b[2], b[1], b[7], b[5], b[3]);
  for (int i = 0; i < 8; ++i) b[i] = static_cast<std::int16_t>(out[static_cast<std::size_t>(i)] >> 8);
}

// Input shifted left by 8, rounding 8192, output shifted right by 14 and clipped; a
// column of zero AC values becomes clip[(DC + 32) >> 6].
void idct_column(std::int16_t* b) {
  if (!(b[8] | b[16] | b[24] | b[32] | b[40] | b[48] | b[56])) {
    const std::int16_t v = clip((b[0] + 32) >> 6);
    for (int i = 0; i < 8; ++i) b[8 * i] = v;
    return;
  }
  const auto out =
      butterflies<4, 3>(static_cast<std::int64_t>(b[0]) * 256 + 8192, static_cast<std::int64_t>(b[32]) * 256,
                        b[48], b[16], b[8], b[56], b[40], b[24]);
  for (int i = 0; i < 8; ++i) b[8 * i] = clip(out[static_cast<std::size_t>(i)] >> 14);
}

}  // namespace

void idct_chen_wang(Block& block) {
  for (int r = 0; r < 8; ++r) idct_row(block.data() + 8 * r);
  for (int c = 0; c < 8; ++c) idct_column(block.data() + c);
}

}  // namespace psx::vidmora
