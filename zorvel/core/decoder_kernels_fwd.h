// The fused macroblock kernel's signature as plain declarations: the AVX2 source includes
// this and nothing with shared inline code (which it would emit with AVX2 instructions).
#pragma once

#include <cstddef>
#include <cstdint>

namespace psx::zorvel {

struct Macroblock16;

// What the reader found in a block, two bits per block in `shapes` (block b at bit 2b):
// only the DC; nothing past zigzag position 5 (rows and columns 0..2 only); anything.
enum BlockShape : unsigned { kDcOnly = 0, kLow3 = 1, kAnyShape = 2 };
inline constexpr unsigned kShapeBits = 2;

// A macroblock from its six dequantised blocks to 16 lines of 16 pixels, 3 bytes each
// (blue, green, red), line k at top + k * stride (stride may be negative): the inverse
// transform of every block, then the colour conversion, as idct_aan and yuv_to_rgb do.
// `shapes` promises where each block's values lie. The blocks are left all zero, ready
// for the next macroblock's coefficients.
using MacroblockToBgrFn = void (*)(Macroblock16& blocks, unsigned shapes, std::uint8_t* top,
                                   std::ptrdiff_t stride);

// The AVX2 form; null when this build has none.
MacroblockToBgrFn avx2_macroblock_to_bgr();

}  // namespace psx::zorvel
