// Radix-2 decimation-in-time FFT for the spectrum view: bit-reversed reordering, then
// log2(n) stages whose twiddle factors are computed afresh for each index (no table, so
// the result is exactly what the spectrum's scale was tuned on).
#pragma once

#include <complex>
#include <span>

namespace psx::lunaud {

// Forward transform in place; the size must be a power of two (others are left as they are).
void fft_in_place(std::span<std::complex<double>> x);

}  // namespace psx::lunaud
