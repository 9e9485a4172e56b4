#include "platform/cpu/kernel_table.h"

namespace psx::platform {

CpuFeatures kernel_features(const CpuFeatures& cpu, bool force_portable) {
  return force_portable ? kNoSimd : cpu;
}

CpuFeatures kernel_features() {
  CpuFeatures f = kernel_features(detect_cpu_features(), portable_kernels_forced());
  // AVX-512 sits over AVX2: refusing AVX2 refuses it too.
  if (avx2_kernels_refused()) f.avx2 = f.avx512 = false;
  if (avx512_kernels_refused()) f.avx512 = false;
  return f;
}

}  // namespace psx::platform
