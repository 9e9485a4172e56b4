// What the processor offers the SIMD kernels, asked once (CPUID), and the override that
// keeps every kernel table on its portable reference.
#pragma once

namespace psx::platform {

struct CpuFeatures {
  bool mmx = false;
  bool sse2 = false;
  bool avx2 = false;
  // AVX512F and AVX512BW (the 16-bit lanes) and AVX512VL.
  bool avx512 = false;
};

// CPUID function 1, EDX bits 23 (MMX) and 26 (SSE2); AVX2 from function 7 (EBX bit 5) when
// the system saves the 256-bit registers (OSXSAVE and XCR0 bits 1-2). All false on other
// processors. AVX-512 from function 7 (EBX bits 16, 30 and 31) when the system also saves
// the opmask and the 512-bit registers (XCR0 bits 5-7).
CpuFeatures detect_cpu_features();

// PSXMEDIA_FORCE_PORTABLE set to "1": the kernel tables keep their portable entries (for
// comparison and bug reports).
bool portable_kernels_forced();
// PSXMEDIA_NO_AVX2 set to "1": the kernel tables stop at SSE2, as on a processor without
// AVX2 (to check that level's results on this one).
bool avx2_kernels_refused();
// PSXMEDIA_NO_AVX512 set to "1": the kernel tables stop at AVX2.
bool avx512_kernels_refused();

}  // namespace psx::platform
