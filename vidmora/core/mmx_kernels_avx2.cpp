// AVX2 versions of the "MMX" path kernels: one register holds a row of two blocks.
#include "vidmora/core/mmx_kernels_avx2.h"

#if defined(__AVX2__)
#include <immintrin.h>

#include "platform/cpu/lanes16_avx2.h"
#include "vidmora/core/mmx_lanes.h"

namespace psx::vidmora::avx2 {
namespace {

using platform::lanes16::Avx2Ops;

__m128i load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
void store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// Rows (or lanes, in pairs of mask bits) up to the last non-zero one.
int used_rows(const __m256i (&r)[8]) {
  const __m256i zero = _mm256_setzero_si256();
  const auto any = [&](__m256i v) { return _mm256_movemask_epi8(_mm256_cmpeq_epi16(v, zero)) != -1; };
  if (any(_mm256_or_si256(_mm256_or_si256(r[4], r[5]), _mm256_or_si256(r[6], r[7])))) return 8;
  if (any(_mm256_or_si256(r[2], r[3]))) return 4;
  return any(r[1]) ? 2 : 1;
}
int used_columns(const __m256i (&r)[8]) {
  __m256i all = r[0];
  for (int u = 1; u < 8; ++u) all = _mm256_or_si256(all, r[u]);
  const __m128i both = _mm_or_si128(_mm256_castsi256_si128(all), _mm256_extracti128_si256(all, 1));
  const auto used =
      static_cast<unsigned>(~_mm_movemask_epi8(_mm_cmpeq_epi16(both, _mm_setzero_si128())) & 0xFFFF);
  return used == 0 ? 0 : (31 - __builtin_clz(used)) / 2 + 1;
}

// Blocks a and b side by side; both take the form of the larger.
void idct_pair(const std::int16_t* a, const std::int16_t* b, const std::int16_t* prescale,
               std::uint8_t* out_a, std::uint8_t* out_b) {
  __m256i r[8];
  for (int u = 0; u < 8; ++u) r[u] = _mm256_set_m128i(load(b + 8 * u), load(a + 8 * u));
  const int rows = lanes::form_size(used_rows(r)), columns = lanes::form_size(used_columns(r));
  if (rows == 1 && columns == 1) {
    const __m256i dc = _mm256_set_m128i(_mm_set1_epi16(b[0]), _mm_set1_epi16(a[0]));
    const __m256i flat = lanes::aan_flat<Avx2Ops>(dc, _mm256_set1_epi16(prescale[0]));
    const __m256i bytes = _mm256_packus_epi16(flat, flat);
    for (int k = 0; k < 4; ++k) {
      store(out_a + 16 * k, _mm256_castsi256_si128(bytes));
      store(out_b + 16 * k, _mm256_extracti128_si256(bytes, 1));
    }
    return;
  }
  __m256i scale[8];
  for (int u = 0; u < 8; ++u) scale[u] = _mm256_broadcastsi128_si256(load(prescale + 8 * u));
  const __m256i right_half = _mm256_set_epi16(-1, -1, -1, -1, 0, 0, 0, 0, -1, -1, -1, -1, 0, 0, 0, 0);
  lanes::aan_idct_sized<Avx2Ops>(rows, columns, r, scale, right_half);
  for (int k = 0; k < 8; k += 2) {
    const __m256i bytes = _mm256_packus_epi16(r[k], r[k + 1]);
    store(out_a + 8 * k, _mm256_castsi256_si128(bytes));
    store(out_b + 8 * k, _mm256_extracti128_si256(bytes, 1));
  }
}

}  // namespace

bool available() { return true; }

void idct_macroblock(const std::int16_t* blocks, const std::int16_t* prescale, std::uint8_t* samples) {
  for (int b = 0; b < 6; b += 2)
    idct_pair(blocks + 64 * b, blocks + 64 * (b + 1), prescale, samples + 64 * b, samples + 64 * (b + 1));
}

}  // namespace psx::vidmora::avx2

#else

namespace psx::vidmora::avx2 {
bool available() { return false; }
void idct_macroblock(const std::int16_t*, const std::int16_t*, std::uint8_t*) {}
}  // namespace psx::vidmora::avx2

#endif
