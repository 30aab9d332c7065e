// The library's table of kernels, exported under the name the compute device looks for.
#include "kernels.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

constexpr uint32_t kWritesTexture0 = 1u << 0;

// Kernels run with subnormal numbers flushed to zero, as GPUs run them, so that values that
// fade towards 0 (a matte thinned again and again) never fall onto the CPU's slow path.
template <QMKernelFunction Kernel>
void flushingSubnormals(const QMKernelArguments* arguments, const QMTile* tile) {
#if defined(__SSE__)
  constexpr unsigned kFlushToZero = 0x8000;
  constexpr unsigned kDenormalsAreZero = 0x0040;
  const unsigned saved = _mm_getcsr();
  _mm_setcsr(saved | kFlushToZero | kDenormalsAreZero);
  Kernel(arguments, tile);
  _mm_setcsr(saved);
#else
  Kernel(arguments, tile);
#endif
}

// Horizontal passes take thin bands of rows; vertical passes take a few tall slabs, which they
// walk down row by row, reading memory in long runs.
constexpr QMKernel kKernels[] = {
    {"add_ChromaKeyFragment", flushingSubnormals<qmk::add_ChromaKeyFragment>, kWritesTexture0, QMTileRowBand},
    {"dilationKernel_H", flushingSubnormals<qmk::dilationKernel_H>, kWritesTexture0, QMTileRowBand},
    {"dilationKernel_V", flushingSubnormals<qmk::dilationKernel_V>, kWritesTexture0, QMTileRowSlab},
    {"erosionKernel_H", flushingSubnormals<qmk::erosionKernel_H>, kWritesTexture0, QMTileRowBand},
    {"erosionKernel_V", flushingSubnormals<qmk::erosionKernel_V>, kWritesTexture0, QMTileRowSlab},
    {"gaussianblurHorizontal", flushingSubnormals<qmk::gaussianblurHorizontal>, kWritesTexture0, QMTileRowBand},
    {"gaussianblurVertical", flushingSubnormals<qmk::gaussianblurVertical>, kWritesTexture0, QMTileRowSlab},
    {"thinKernel", flushingSubnormals<qmk::thinKernel>, kWritesTexture0, QMTileRowBand},
    {"thickenKernel", flushingSubnormals<qmk::thickenKernel>, kWritesTexture0, QMTileRowBand},
};

constexpr QMKernelTable kTable = {QM_KERNEL_ABI_VERSION, sizeof(kKernels) / sizeof(kKernels[0]), kKernels};

}  // namespace

extern "C" __attribute__((visibility("default"))) const QMKernelTable* qm_kernel_table(void) { return &kTable; }
