#include "platform/cpu/tests/lanes16_avx512_probe.h"

#include "platform/cpu/lanes16_avx512.h"

namespace psx::platform::lanes16::avx512_probe {

#if defined(__AVX512F__) && defined(__AVX512BW__)

bool apply(Op op, const std::int16_t* a16, const std::int16_t* b16, const std::int16_t* m16, std::int16_t c,
           std::int16_t* out) {
  using A = Avx512Ops;
  const __m512i a = _mm512_loadu_si512(a16), b = _mm512_loadu_si512(b16), m = _mm512_loadu_si512(m16);
  __m512i r = a;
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
  _mm512_storeu_si512(out, r);
  return true;
}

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
