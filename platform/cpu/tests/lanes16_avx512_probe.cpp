/*
 * Does the work of the AVX2 probe on 512-bit registers, 32 values at a time, with unaligned loads
 * and stores. Without both AVX512F and AVX512BW at compile time the functions only return false.
 */
#include "platform/cpu/tests/lanes16_avx512_probe.h"

#include "platform/cpu/lanes16_avx512.h"
#include "platform/cpu/tests/lanes16_probe_op.h"

namespace psx::platform::lanes16::avx512_probe {

#if defined(__AVX512F__) && defined(__AVX512BW__)

bool apply(Op op, const std::int16_t* a16, const std::int16_t* b16, const std::int16_t* m16, std::int16_t c,
           std::int16_t* out) {
  const __m512i a = _mm512_loadu_si512(a16), b = _mm512_loadu_si512(b16), m = _mm512_loadu_si512(m16);
  const __m512i r = probe::apply_op<Avx512Ops>(op, a, b, m, c);
  _mm512_storeu_si512(out, r);
  return true;
}

// In place on 256 values, row i starting at 32 * i; all eight rows are read before the first is
// overwritten.
bool transpose(std::int16_t* rows) {
  __m512i r[8];
  for (int i = 0; i < 8; ++i) r[i] = _mm512_loadu_si512(rows + 32 * i);
  Avx512Ops::transpose(r);
  for (int i = 0; i < 8; ++i) _mm512_storeu_si512(rows + 32 * i, r[i]);
  return true;
}

#else

bool apply(Op, const std::int16_t*, const std::int16_t*, const std::int16_t*, std::int16_t, std::int16_t*) {
  return false;
}
bool transpose(std::int16_t*) { return false; }

#endif

}  // namespace psx::platform::lanes16::avx512_probe
