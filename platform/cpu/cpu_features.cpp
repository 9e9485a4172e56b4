/*
 * Queries CPUID and XCR0 afresh on each call, caching nothing; the environment switches are
 * answered separately and leave the detected flags alone.
 */
#include "platform/cpu/cpu_features.h"

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace psx::platform {
namespace {

#if defined(__x86_64__) || defined(__i386__)
// XGETBV 0 without the compiler's XSAVE option; only called once OSXSAVE is seen.
unsigned xcr0() {
  unsigned lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return lo;
}
#endif

}  // namespace

CpuFeatures detect_cpu_features() {
  CpuFeatures f;
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d)) {
    f.mmx = (d >> 23) & 1u;
    f.sse2 = (d >> 26) & 1u;
    // Bit 27 (OSXSAVE) must come first: without it xgetbv raises an invalid-opcode fault, and &&
    // stops before xcr0() runs. Both XMM and YMM state are needed, so an XCR0 of 3 fails.
    const bool os_saves_ymm = ((c >> 27) & 1u) && ((c >> 28) & 1u) && (xcr0() & 6u) == 6u;
    const bool os_saves_zmm = os_saves_ymm && (xcr0() & 0xE6u) == 0xE6u;
    // Overwrites c, so function 1's bits must be used before this; returns 0 when function 7 does
    // not exist, leaving both AVX flags false.
    if (os_saves_ymm && __get_cpuid_count(7, 0, &a, &b, &c, &d)) {
      f.avx2 = (b >> 5) & 1u;
      f.avx512 = f.avx2 && os_saves_zmm && ((b >> 16) & 1u) && ((b >> 30) & 1u) && ((b >> 31) & 1u);
    }
  }
#endif
  return f;
}

namespace {
bool environment_says_one(const char* name) {
  const char* v = std::getenv(name);
  // Exact match: unset, "0" and "true" all count as no.
  return v != nullptr && std::strcmp(v, "1") == 0;
}
}  // namespace

bool portable_kernels_forced() { return environment_says_one("PSXMEDIA_FORCE_PORTABLE"); }
bool avx2_kernels_refused() { return environment_says_one("PSXMEDIA_NO_AVX2"); }
bool avx512_kernels_refused() { return environment_says_one("PSXMEDIA_NO_AVX512"); }

}  // namespace psx::platform
