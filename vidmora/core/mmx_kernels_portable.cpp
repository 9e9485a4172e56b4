/*
 * Turns the six coefficient blocks of a macroblock into samples and those into BGR pixels in plain
 * C++, and fills the table of functions through which either these kernels or the wide ones are
 * reached. Blocks 0 and 1 of a macroblock are the red and blue chroma, blocks 2 to 5 the luma
 * quarters, and both stages rely on that order. The portable table has every entry set; installing
 * a wide level replaces the macroblock transform, both pixel writers and the name, and leaves the
 * single-block transform as it was.
 */
#include <algorithm>

#include "formats/mdec_tables.h"
#include "platform/cpu/lanes16.h"
#include "vidmora/core/mmx_kernels.h"
#include "vidmora/core/mmx_kernels_avx2.h"
#include "vidmora/core/mmx_kernels_avx512.h"
#include "vidmora/core/mmx_lanes.h"

namespace psx::vidmora {

using platform::lanes16::Lanes8;
using platform::lanes16::PortableOps;

// mmx_lanes.h keeps its own copies of these multipliers; a change to one side alone stops the
// build here.
static_assert(lanes::kSqrt2Q14 == mdec::kAanSqrt2Q14 && lanes::k2C6Q15 == mdec::kAan2C6Q15 &&
              lanes::k2C2MinusC6Q14 == mdec::kAan2C2MinusC6Q14 &&
              lanes::k2C2PlusC6Q13 == mdec::kAan2C2PlusC6Q13);
// The wide kernels get a pointer to the first block and step 64 elements at a time through all
// six, so the arrays must have no padding.
static_assert(sizeof(MacroblockBlocks) == 6 * 64 * sizeof(std::int16_t) &&
              sizeof(MacroblockSamples) == 6 * 64);

void idct_aan_portable(const Block& coefficients, SampleBlock& out) {
  Lanes8 r[8], prescale[8];
  for (int u = 0; u < 8; ++u)
    for (int j = 0; j < 8; ++j) {
      r[u].v[j] = coefficients[static_cast<std::size_t>(8 * u + j)];
      prescale[u].v[j] = kAanPrescaleMmx[static_cast<std::size_t>(8 * u + j)];
    }
  Lanes8 right_half = PortableOps::splat(0);
  for (int j = 4; j < 8; ++j) right_half.v[j] = -1;
  lanes::aan_idct<PortableOps>(r, prescale, right_half);
  // The default FullTranspose kernel has aan_idct clamp each lane to 0..255, so the cast loses
  // nothing.
  for (int k = 0; k < 8; ++k)
    for (int j = 0; j < 8; ++j)
      out[static_cast<std::size_t>(8 * k + j)] = static_cast<std::uint8_t>(r[k].v[j]);
}

void idct_macroblock_portable(const MacroblockBlocks& blocks, MacroblockSamples& out) {
  for (std::size_t b = 0; b < 6; ++b) idct_aan_portable(blocks[b], out[b]);
}

namespace {

// The 16.16 colour tables: 1.402, 0.71414, 0.34414 and 1.772 times (c - 128).
struct ColourTables {
  std::array<std::int32_t, 256> cr_r, cr_g, cb_g, cb_b;
};
constexpr ColourTables kColour = [] {
  ColourTables t{};
  for (int c = 0; c < 256; ++c) {
    const auto i = static_cast<std::size_t>(c);
    // The largest product, 128 * 116130, plus a luma of 255 * 65536 stays near 31.6 million, well
    // inside 32 bits.
    t.cr_r[i] = (c - 128) * 91881;
    t.cr_g[i] = -(c - 128) * 46812;
    t.cb_g[i] = -(c - 128) * 22525;
    t.cb_b[i] = (c - 128) * 116130;
  }
  return t;
}();

std::uint8_t saturate_byte(std::int32_t v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// Pixels of `Bytes` bytes: blue, green, red and, in four, a zero.
template <int Bytes>
void yuv_tables(const MacroblockSamples& mb, std::uint8_t* pixels, std::ptrdiff_t stride) {
  for (int row = 0; row < 16; ++row) {
    const SampleBlock& luma = mb[static_cast<std::size_t>(2 + (row >> 3) * 2)];
    std::uint8_t* out = pixels + static_cast<std::ptrdiff_t>(row) * stride;
    for (int col = 0; col < 16; ++col) {
      const SampleBlock& y_block = col < 8 ? luma : mb[static_cast<std::size_t>(3 + (row >> 3) * 2)];
      const std::int32_t y = y_block[static_cast<std::size_t>((row & 7) * 8 + (col & 7))] * 65536;
      // One chroma sample covers 2 x 2 pixels: row 10, column 13 reads chroma 5 * 8 + 6 = 46 and
      // luma 2 * 8 + 5 = 21 of block 5.
      const auto chroma = static_cast<std::size_t>((row >> 1) * 8 + (col >> 1));
      const std::uint8_t cr = mb[0][chroma];
      const std::uint8_t cb = mb[1][chroma];
      std::uint8_t* pixel = out + Bytes * col;
      pixel[0] = saturate_byte((y + kColour.cb_b[cb]) >> 16);
      pixel[1] = saturate_byte((y + kColour.cb_g[cb] + kColour.cr_g[cr]) >> 16);
      // Luma 120 with cr 228 gives (7864320 + 9188100) >> 16 = 260, which saturates to 255.
      pixel[2] = saturate_byte((y + kColour.cr_r[cr]) >> 16);
      // In the three-byte form this write would land on the next pixel, or past the row's 48 bytes
      // at column 15.
      if constexpr (Bytes == 4) pixel[3] = 0;
    }
  }
}

}  // namespace

void yuv_to_bgrx_tables_portable(const MacroblockSamples& mb, std::uint8_t* pixels, std::size_t stride) {
  yuv_tables<4>(mb, pixels, static_cast<std::ptrdiff_t>(stride));
}

void yuv_to_bgr_tables_portable(const MacroblockSamples& mb, std::uint8_t* pixels, std::ptrdiff_t stride) {
  yuv_tables<3>(mb, pixels, stride);
}

std::uint8_t aan_flat_sample(std::int16_t dc) {
  const Lanes8 flat =
      lanes::aan_flat<PortableOps>(PortableOps::splat(dc), PortableOps::splat(kAanPrescaleMmx[0]));
  return static_cast<std::uint8_t>(flat.v[0]);
}

MmxKernels portable_mmx_kernels() {
  return {idct_aan_portable, idct_macroblock_portable, yuv_to_bgrx_tables_portable,
          yuv_to_bgr_tables_portable, "portable"};
}

namespace {

// The wide levels' tables differ only in the functions they call.
template <auto Available, auto IdctMacroblock, auto YuvToBgrx, auto YuvToBgr>
bool install_wide_kernels(MmxKernels& k, const char* name) {
  // A build without this level leaves k untouched, so the kernels already in it stay in use.
  if (!Available()) return false;
  k.idct_macroblock = [](const MacroblockBlocks& blocks, MacroblockSamples& out) {
    IdctMacroblock(blocks[0].data(), kAanPrescaleMmx.data(), out[0].data());
  };
  k.yuv_to_bgrx = [](const MacroblockSamples& mb, std::uint8_t* out, std::size_t stride) {
    YuvToBgrx(mb[0].data(), out, static_cast<std::ptrdiff_t>(stride));
  };
  k.yuv_to_bgr = [](const MacroblockSamples& mb, std::uint8_t* out, std::ptrdiff_t stride) {
    YuvToBgr(mb[0].data(), out, stride);
  };
  k.name = name;
  return true;
}

}  // namespace

bool install_avx2_mmx_kernels(MmxKernels& k) {
  return install_wide_kernels<avx2::available, avx2::idct_macroblock, avx2::yuv_to_bgrx, avx2::yuv_to_bgr>(
      k, "avx2");
}

bool install_avx512_mmx_kernels(MmxKernels& k) {
  return install_wide_kernels<avx512::available, avx512::idct_macroblock, avx512::yuv_to_bgrx,
                              avx512::yuv_to_bgr>(k, "avx512");
}

MmxKernels select_mmx_kernels(const platform::CpuFeatures& cpu) { return kMmxKernelLevels.build(cpu); }

// The choice is made on the first call and kept; initialisation of a local static is thread-safe.
const MmxKernels& mmx_kernels() {
  static const MmxKernels chosen = select_mmx_kernels(platform::kernel_features());
  return chosen;
}

}  // namespace psx::vidmora
