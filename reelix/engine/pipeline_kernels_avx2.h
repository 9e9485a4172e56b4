// The AVX2 picture kernels as plain functions, declared without the pipeline's types so
// that their source, built for AVX2, includes nothing with shared inline functions.
// pipeline_kernels.cpp puts them into the kernel table.
#pragma once

#include <cstdint>

namespace psx::reelix::avx2 {

// False when this build has no AVX2 code (not x86).
bool built();

// bgrx_from_tables of pipeline_kernels.h on raw storage: six blocks of 64 samples one
// after the other; the bitmap's pixels and size.
void bgrx_from_samples(const std::uint8_t* samples, std::uint8_t* pixels, int width16, int height16, int mb_x,
                       int mb_y);
// bgrx_macroblock of pipeline_kernels.h on raw storage: six blocks of 64 coefficients,
// 32-byte aligned, one after the other; the 64 entries of the AAN prescale (kAanPrescale);
// the bitmap's pixels and size.
void bgrx_macroblock(const std::int16_t* blocks, const std::int16_t* prescale, std::int16_t luma_level,
                     std::uint8_t* pixels, int width16, int height16, int mb_x, int mb_y);

}  // namespace psx::reelix::avx2
