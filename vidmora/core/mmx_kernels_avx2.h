// The AVX2 kernels of the "MMX" path behind plain signatures: their source is built for
// AVX2 and may not share inline code with the rest (see platform/cpu/kernel_table.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace psx::vidmora::avx2 {

// False when this build has no AVX2 kernels.
bool available();
// Six raster blocks of 64 coefficients to six blocks of 64 samples, two blocks at a time;
// `prescale` is kAanPrescaleMmx.
void idct_macroblock(const std::int16_t* blocks, const std::int16_t* prescale, std::uint8_t* samples);
// Two raster blocks side by side, `a` and `b`, to their samples (the AVX-512 level's chroma).
void idct_pair(const std::int16_t* a, const std::int16_t* b, const std::int16_t* prescale,
               std::uint8_t* out_a, std::uint8_t* out_b);
// Six sample blocks to 16 rows of 16 pixels, 32-bit or 24-bit, rows `stride` bytes apart.
void yuv_to_bgrx(const std::uint8_t* samples, std::uint8_t* pixels, std::ptrdiff_t stride);
void yuv_to_bgr(const std::uint8_t* samples, std::uint8_t* pixels, std::ptrdiff_t stride);

}  // namespace psx::vidmora::avx2
