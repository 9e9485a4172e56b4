// What the processor offers the SIMD kernels, asked once (CPUID), and the override that
// keeps every kernel table on its portable reference.
#pragma once

namespace psx::platform {

struct CpuFeatures {
  bool mmx = false;
  bool sse2 = false;
  bool avx2 = false;
};

// CPUID function 1, EDX bits 23 (MMX) and 26 (SSE2); AVX2 from function 7 (EBX bit 5) when
// the system saves the 256-bit registers (OSXSAVE and XCR0 bits 1-2). All false on other
// processors.
CpuFeatures detect_cpu_features();

// PSXMEDIA_FORCE_PORTABLE set to "1": the kernel tables keep their portable entries (for
// comparison and bug reports).
bool portable_kernels_forced();
// PSXMEDIA_NO_AVX2 set to "1": the kernel tables stop at SSE2, as on a processor without
// AVX2 (to check that level's results on this one).
bool avx2_kernels_refused();

}  // namespace psx::platform
