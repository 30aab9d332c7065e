// The library's table of kernels, exported under the name the compute device looks for: the
// kernels built for the instruction set that kernelIsa() picks when the table is asked for.
#include "kernels.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

constexpr uint32_t kWritesTexture0 = 1u << 0;
constexpr uint32_t kWritesTextures0And1 = kWritesTexture0 | 1u << 1;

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
template <qmk::Isa I>
constexpr QMKernel kKernels[] = {
    {"add_ChromaKeyFragment", flushingSubnormals<qmk::add_ChromaKeyFragment<I>>, kWritesTexture0, QMTileRowBand},
    {"dilationKernel_H", flushingSubnormals<qmk::dilationKernel_H<I>>, kWritesTexture0, QMTileRowBand},
    {"dilationKernel_HV", flushingSubnormals<qmk::dilationKernel_HV<I>>, kWritesTexture0, QMTileRowSlab},
    {"dilationKernel_V", flushingSubnormals<qmk::dilationKernel_V<I>>, kWritesTexture0, QMTileRowSlab},
    {"erosionKernel_H", flushingSubnormals<qmk::erosionKernel_H<I>>, kWritesTexture0, QMTileRowBand},
    {"erosionKernel_HV", flushingSubnormals<qmk::erosionKernel_HV<I>>, kWritesTexture0, QMTileRowSlab},
    {"erosionKernel_V", flushingSubnormals<qmk::erosionKernel_V<I>>, kWritesTexture0, QMTileRowSlab},
    {"foregroundColours", flushingSubnormals<qmk::foregroundColours<I>>, kWritesTexture0, QMTileRowBand},
    {"foregroundLevel", flushingSubnormals<qmk::foregroundLevel<I>>, kWritesTexture0, QMTileRowBand},
    {"foregroundMean", flushingSubnormals<qmk::foregroundMean<I>>, kWritesTextures0And1, QMTileRowBand},
    {"foregroundResample", flushingSubnormals<qmk::foregroundResample<I>>, kWritesTexture0, QMTileRowBand},
    {"foregroundSweep", flushingSubnormals<qmk::foregroundSweep<I>>, kWritesTextures0And1, QMTileRowBand},
    {"gaussianblurHV", flushingSubnormals<qmk::gaussianblurHV<I>>, kWritesTexture0, QMTileRowSlab},
    {"gaussianblurHorizontal", flushingSubnormals<qmk::gaussianblurHorizontal<I>>, kWritesTexture0, QMTileRowBand},
    {"gaussianblurVertical", flushingSubnormals<qmk::gaussianblurVertical<I>>, kWritesTexture0, QMTileRowSlab},
    {"thinKernel", flushingSubnormals<qmk::thinKernel<I>>, kWritesTexture0, QMTileRowBand},
    {"thickenKernel", flushingSubnormals<qmk::thickenKernel<I>>, kWritesTexture0, QMTileRowBand},
};

template <qmk::Isa I>
constexpr QMKernelTable kTable = {QM_KERNEL_ABI_VERSION, sizeof(kKernels<I>) / sizeof(kKernels<I>[0]), kKernels<I>};

}  // namespace

extern "C" __attribute__((visibility("default"))) const QMKernelTable* qm_kernel_table(void) {
  switch (qmk::kernelIsa()) {
    case qmk::Isa::avx512:
      return &kTable<qmk::Isa::avx512>;
    case qmk::Isa::avx2:
      return &kTable<qmk::Isa::avx2>;
    case qmk::Isa::baseline:
      break;
  }
  return &kTable<qmk::Isa::baseline>;
}
