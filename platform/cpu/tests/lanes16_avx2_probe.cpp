/*
 * Loads plain arrays into 256-bit registers, runs one lane operation or an 8x8 transpose on them
 * and stores the result. Without AVX2 at compile time the same functions only return false.
 */
#include "platform/cpu/tests/lanes16_avx2_probe.h"

#include "platform/cpu/lanes16_avx2.h"
#include "platform/cpu/tests/lanes16_probe_op.h"

namespace psx::platform::lanes16::avx2_probe {

#if defined(__AVX2__)

namespace {
// Unaligned load, so callers may pass ordinary int16_t arrays.
__m256i load(const std::int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
}  // namespace

bool apply(Op op, const std::int16_t* a16, const std::int16_t* b16, const std::int16_t* m16, std::int16_t c,
           std::int16_t* out) {
  const __m256i a = load(a16), b = load(b16), m = load(m16);
  const __m256i r = probe::apply_op<Avx2Ops>(op, a, b, m, c);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), r);
  return true;
}

// Works in place on 128 values: row i starts at 16 * i, and all rows are loaded before any is
// stored.
bool transpose(std::int16_t* rows) {
  __m256i r[8];
  for (int i = 0; i < 8; ++i) r[i] = load(rows + 16 * i);
  Avx2Ops::transpose(r);
  for (int i = 0; i < 8; ++i) _mm256_storeu_si256(reinterpret_cast<__m256i*>(rows + 16 * i), r[i]);
  return true;
}

#else

bool apply(Op, const std::int16_t*, const std::int16_t*, const std::int16_t*, std::int16_t, std::int16_t*) {
  return false;
}
bool transpose(std::int16_t*) { return false; }

#endif

}  // namespace psx::platform::lanes16::avx2_probe
