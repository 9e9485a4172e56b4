// The AVX-512 lane operations behind plain functions, like the AVX2 probe. Lanes are 32
// values: four Lanes8 side by side.
#pragma once

#include <cstdint>

#include "platform/cpu/tests/lanes16_avx2_probe.h"

namespace psx::platform::lanes16::avx512_probe {

using avx2_probe::Op;

// False when this build has no AVX-512 form.
bool apply(Op op, const std::int16_t* a, const std::int16_t* b, const std::int16_t* mask, std::int16_t c,
           std::int16_t* out);
// Eight rows of 32 values.
bool transpose(std::int16_t* rows);

}  // namespace psx::platform::lanes16::avx512_probe
