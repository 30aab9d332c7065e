/*
 * Probes the CPU for the widest usable instruction set and lets an environment variable lower that
 * choice, matching its value against the strings isaName returns, so renaming a set there changes
 * what the variable accepts.
 */
#include "cpu_isa.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace qmk {

Isa cpuIsa() {
  // libgcc's checks include the operating system saving the wider registers.
  __builtin_cpu_init();
  // The avx512 build also enables AVX2, FMA and F16C, so a CPU lacking one of them must not land
  // here.
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
      __builtin_cpu_supports("f16c")) {
    return Isa::avx512;
  }
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("f16c")) {
    return Isa::avx2;
  }
  return Isa::baseline;
}

// Needs Isa declared narrowest to widest: with avx2 (1) as best, baseline (0) passes and avx512
// (2) fails.
bool cpuRuns(Isa isa) { return static_cast<int>(isa) <= static_cast<int>(cpuIsa()); }

Isa kernelIsa() {
  const Isa best = cpuIsa();
  const char* wanted = std::getenv("QUILLMATTE_KERNEL_ISA");
  if (wanted == nullptr) return best;
  for (const Isa isa : {Isa::baseline, Isa::avx2, Isa::avx512}) {
    // Exact, case-sensitive match: "AVX2" names no set and leaves the best one.
    if (std::strcmp(wanted, isaName(isa)) == 0) return cpuRuns(isa) ? isa : best;
  }
  return best;
}

const char* isaName(Isa isa) {
  switch (isa) {
    case Isa::avx512:
      return "avx512";
    case Isa::avx2:
      return "avx2";
    case Isa::baseline:
      break;
  }
  // After the switch, so a value outside the enum still yields a string.
  return "baseline";
}

const char* isaExtensions(Isa isa) {
  switch (isa) {
    case Isa::avx512:
      return "AVX-512 F/BW/DQ/VL, AVX2, FMA, F16C";
    case Isa::avx2:
      return "AVX2, FMA, F16C";
    case Isa::baseline:
      break;
  }
  return "SSE2";
}

}  // namespace qmk
