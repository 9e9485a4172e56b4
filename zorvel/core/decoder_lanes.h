// 16-bit lane operations as the SIMD instructions define them, for the portable kernels.
#pragma once

#include "platform/cpu/lanes16.h"

namespace psx::zorvel {
namespace lanes = platform::lanes16;
}  // namespace psx::zorvel
