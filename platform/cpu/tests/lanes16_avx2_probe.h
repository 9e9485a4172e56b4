// The AVX2 lane operations behind plain functions, so the test itself is built for any
// processor and calls them only where AVX2 runs. Lanes are 16 values: two Lanes8 side by side.
#pragma once

#include <cstdint>

namespace psx::platform::lanes16::avx2_probe {

enum class Op { Splat, Adds, Subs, Mulhi, MulhiLanes, Twice, Sra1, Sra, Select, ClampByte };

// False when this build has no AVX2 form.
bool apply(Op op, const std::int16_t* a, const std::int16_t* b, const std::int16_t* mask, std::int16_t c,
           std::int16_t* out);
// Eight rows of 16 values.
bool transpose(std::int16_t* rows);

}  // namespace psx::platform::lanes16::avx2_probe
