// The AVX-512 kernels of the "MMX" path behind plain signatures: their source is built for
// AVX-512 and may not share inline code with the rest (see platform/cpu/kernel_table.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace psx::vidmora::avx512 {

// False when this build has no AVX-512 kernels.
bool available();
// Six raster blocks of 64 coefficients to six blocks of 64 samples: the four luma blocks in
// one group of registers, the two chroma blocks as the AVX2 pair; `prescale` is
// kAanPrescaleMmx.
void idct_macroblock(const std::int16_t* blocks, const std::int16_t* prescale, std::uint8_t* samples);
// Six sample blocks to 16 rows of 16 pixels, 32-bit or 24-bit, rows `stride` bytes apart.
void yuv_to_bgrx(const std::uint8_t* samples, std::uint8_t* pixels, std::ptrdiff_t stride);
void yuv_to_bgr(const std::uint8_t* samples, std::uint8_t* pixels, std::ptrdiff_t stride);

}  // namespace psx::vidmora::avx512
