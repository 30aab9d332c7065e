// For sources built once per instruction set (cmake/IsaVariants.cmake defines QMK_BUILD_AVX2
// or QMK_BUILD_AVX512 for a variant): include it after every header that is not built per set.
//
// The standard headers come in before the target pragma, so the library templates they
// instantiate stay plain x86-64 code and the linker may merge them between variants; what
// follows the pragma is built for the variant's set and must live in QMK_ISA_NAMESPACE (or
// be specialised for QMK_ISA), whose names differ between variants.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include <immintrin.h>

#include "cpu_isa.h"

#if defined(QMK_BUILD_AVX512)
#pragma GCC target("avx512f,avx512bw,avx512dq,avx512vl,avx2,fma,f16c,bmi,bmi2,lzcnt,popcnt")
#define QMK_ISA_NAMESPACE isa_avx512
#define QMK_ISA ::qmk::Isa::avx512
#elif defined(QMK_BUILD_AVX2)
#pragma GCC target("avx2,fma,f16c,bmi,bmi2,lzcnt,popcnt")
#define QMK_ISA_NAMESPACE isa_avx2
#define QMK_ISA ::qmk::Isa::avx2
#else
#define QMK_ISA_NAMESPACE isa_baseline
#define QMK_ISA ::qmk::Isa::baseline
#endif
