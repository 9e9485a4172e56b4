// One lane operation of the probes, on whatever register type `Ops` works with. Included
// only by the probe sources, each instantiating it with its own level's types.
#pragma once

#include <cstdint>

#include "platform/cpu/tests/lanes16_avx2_probe.h"

namespace psx::platform::lanes16::probe {

template <class Ops, class V>
V apply_op(avx2_probe::Op op, V a, V b, V m, std::int16_t c) {
  using Op = avx2_probe::Op;
  switch (op) {
    case Op::Splat: return Ops::splat(c);
    case Op::Adds: return Ops::adds(a, b);
    case Op::Subs: return Ops::subs(a, b);
    case Op::Mulhi: return Ops::mulhi(a, c);
    case Op::MulhiLanes: return Ops::mulhi_lanes(a, b);
    case Op::Twice: return Ops::twice(a);
    case Op::Sra1: return Ops::sra1(a);
    case Op::Sra: return Ops::sra(a, c & 15);
    case Op::Select: return Ops::select(m, a, b);
    case Op::ClampByte: return Ops::clamp_byte(a);
  }
  return a;
}

}  // namespace psx::platform::lanes16::probe
