#include "platform/cpu/kernel_table.h"

namespace psx::platform {

CpuFeatures kernel_features(const CpuFeatures& cpu, bool force_portable) {
  return force_portable ? kNoSimd : cpu;
}

CpuFeatures kernel_features() { return kernel_features(detect_cpu_features(), portable_kernels_forced()); }

}  // namespace psx::platform
