// The instruction sets the kernels are built for, and the one this process runs them with.
#pragma once

namespace qmk {

enum class Isa {
  baseline,  // x86-64: SSE2, 16-byte vectors
  avx2,      // AVX2, FMA, F16C: 32-byte vectors
  avx512,    // AVX-512 F, BW, DQ, VL: 64-byte vectors
};

// The best set the CPU and the operating system support.
Isa cpuIsa();

// cpuIsa(), capped by the environment variable QUILLMATTE_KERNEL_ISA ("baseline", "avx2" or
// "avx512") when it names a set; a set the CPU lacks is never chosen. Read on every call.
Isa kernelIsa();

// Whether this CPU can run code built for `isa`.
bool cpuRuns(Isa isa);

// "baseline", "avx2", "avx512".
const char* isaName(Isa isa);
// The extensions the kernels built for `isa` use, e.g. "AVX2 FMA F16C".
const char* isaExtensions(Isa isa);

}  // namespace qmk
