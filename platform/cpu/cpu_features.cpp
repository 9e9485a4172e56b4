#include "platform/cpu/cpu_features.h"

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace psx::platform {

CpuFeatures detect_cpu_features() {
  CpuFeatures f;
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d)) {
    f.mmx = (d >> 23) & 1u;
    f.sse2 = (d >> 26) & 1u;
  }
#endif
  return f;
}

bool portable_kernels_forced() {
  const char* v = std::getenv("PSXMEDIA_FORCE_PORTABLE");
  return v != nullptr && std::strcmp(v, "1") == 0;
}

}  // namespace psx::platform
