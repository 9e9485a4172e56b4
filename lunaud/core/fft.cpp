/*
 * Transforms a span in place by sorting it into bit-reversed order, then merging blocks of
 * doubling size.
 */
#include "lunaud/core/fft.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace psx::lunaud {

namespace {

// Mirrors the lowest `bits` bits: with 3 bits, 1 (001) becomes 4 (100).
std::size_t reverse_bits(std::size_t i, int bits) {
  std::size_t r = 0;
  for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1u) << (bits - 1 - b);
  return r;
}

}  // namespace

void fft_in_place(std::span<std::complex<double>> x) {
  const std::size_t n = x.size();
  if (n < 2 || (n & (n - 1)) != 0) return;
  int bits = 0;
  while ((std::size_t{1} << bits) < n) ++bits;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = reverse_bits(i, bits);
    // Swapping only when j > i handles each pair once; a second swap would undo the first.
    if (j > i) std::swap(x[i], x[j]);
  }
  for (std::size_t d = 1; d < n; d *= 2) {
    const double theta = -std::numbers::pi / static_cast<double>(d);
    for (std::size_t g = 0; g < d; ++g) {
      const double angle = static_cast<double>(g) * theta;
      const std::complex<double> w(std::cos(angle), std::sin(angle));
      // Visits all butterflies sharing this twiddle: for n = 8, d = 2, g = 1, k is 1 and 5.
      for (std::size_t k = g; k < n; k += 2 * d) {
        const std::complex<double> t = w * x[k + d];
        x[k + d] = x[k] - t;
        x[k] += t;
      }
    }
  }
}

}  // namespace psx::lunaud
