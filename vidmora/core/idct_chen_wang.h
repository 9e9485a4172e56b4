// The integer inverse DCT of the integer path: the Chen-Wang fast IDCT of the ISO MPEG-2
// reference decoder, rows then columns, 64 values in raster order transformed in place.
// Results of the column pass go through the clip table (-256..255).
#pragma once

#include <array>
#include <cstdint>

namespace psx::vidmora {

using Block = std::array<std::int16_t, 64>;

void idct_chen_wang(Block& block);

}  // namespace psx::vidmora
