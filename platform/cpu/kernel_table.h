// How every decoder fills its table of kernel function pointers: the portable entries
// first, then the overrides of each instruction-set level the processor allows, lowest
// level first, so a level replaces only the kernels it has. The process-wide table is
// built once, into a function-local static (initialised once, thread-safe), and never
// changes afterwards; tests and benchmarks build the table of any processor by passing its
// feature set.
#pragma once

#include <optional>

#include "platform/cpu/cpu_features.h"

namespace psx::platform {

// The features the process-wide kernel tables are built for: the processor's, none when
// PSXMEDIA_FORCE_PORTABLE=1, without AVX2 (nor AVX-512) when PSXMEDIA_NO_AVX2=1, without
// AVX-512 when PSXMEDIA_NO_AVX512=1.
CpuFeatures kernel_features();
// `cpu`, or a processor without SIMD when `force_portable`.
CpuFeatures kernel_features(const CpuFeatures& cpu, bool force_portable);

// Feature sets to ask a family for the table of such a processor.
inline constexpr CpuFeatures kNoSimd{};
inline constexpr CpuFeatures kWithSse2{.mmx = true, .sse2 = true};
inline constexpr CpuFeatures kWithAvx2{.mmx = true, .sse2 = true, .avx2 = true};
inline constexpr CpuFeatures kWithAvx512{.mmx = true, .sse2 = true, .avx2 = true, .avx512 = true};

// One family's kernels at each level. `install_sse2` overwrites the entries it has SSE2
// kernels for and returns false, changing nothing, when this build has none (not x86);
// `install_avx2` (optional) does the same over the SSE2 table. AVX2 kernels live in sources
// compiled for AVX2 (psx_avx2_sources) that include only intrinsics and lane headers, so no
// shared inline function is emitted there with instructions other processors lack.
// `install_avx512` (optional) goes over the AVX2 table the same way, from sources compiled
// for AVX-512 (psx_avx512_sources) under the same rule.
template <class Table>
struct KernelLevels {
  Table (*portable)();
  bool (*install_sse2)(Table&);
  bool (*install_avx2)(Table&) = nullptr;
  bool (*install_avx512)(Table&) = nullptr;

  // The table a processor with `cpu` runs.
  Table build(const CpuFeatures& cpu) const {
    Table table = portable();
    if (cpu.sse2) install_sse2(table);
    if (cpu.sse2 && cpu.avx2 && install_avx2) install_avx2(table);
    if (cpu.sse2 && cpu.avx2 && cpu.avx512 && install_avx512) install_avx512(table);
    return table;
  }
  // The SSE2 table when this build has it and this processor runs it, whatever the
  // environment says (tests and benchmarks compare the levels).
  std::optional<Table> sse2_here() const {
    Table table = portable();
    if (!detect_cpu_features().sse2 || !install_sse2(table)) return std::nullopt;
    return table;
  }
  // The AVX2 table (over the SSE2 one) when this build has it and this processor runs it.
  std::optional<Table> avx2_here() const {
    std::optional<Table> table = sse2_here();
    if (!table || !detect_cpu_features().avx2 || !install_avx2 || !install_avx2(*table)) return std::nullopt;
    return table;
  }
  // The AVX-512 table (over the AVX2 one) when this build has it and this processor runs it.
  std::optional<Table> avx512_here() const {
    std::optional<Table> table = avx2_here();
    if (!table || !detect_cpu_features().avx512 || !install_avx512 || !install_avx512(*table))
      return std::nullopt;
    return table;
  }
};

}  // namespace psx::platform
