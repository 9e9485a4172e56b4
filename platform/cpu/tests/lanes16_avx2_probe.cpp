#include "platform/cpu/tests/lanes16_avx2_probe.h"

#include "platform/cpu/lanes16_avx2.h"

namespace psx::platform::lanes16::avx2_probe {

#if defined(__AVX2__)

namespace {
__m256i load(const std::int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
}  // namespace

bool apply(Op op, const std::int16_t* a16, const std::int16_t* b16, const std::int16_t* m16, std::int16_t c,
           std::int16_t* out) {
  using A = Avx2Ops;
  const __m256i a = load(a16), b = load(b16), m = load(m16);
  __m256i r = a;
  switch (op) {
    case Op::Splat: r = A::splat(c); break;
    case Op::Adds: r = A::adds(a, b); break;
    case Op::Subs: r = A::subs(a, b); break;
    case Op::Mulhi: r = A::mulhi(a, c); break;
    case Op::MulhiLanes: r = A::mulhi_lanes(a, b); break;
    case Op::Twice: r = A::twice(a); break;
    case Op::Sra1: r = A::sra1(a); break;
    case Op::Sra: r = A::sra(a, c & 15); break;
    case Op::Select: r = A::select(m, a, b); break;
    case Op::ClampByte: r = A::clamp_byte(a); break;
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), r);
  return true;
}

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
