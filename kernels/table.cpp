// The library's table of kernels, exported under the name the compute device looks for.
#include "kernels.h"

namespace {

constexpr uint32_t kWritesTexture0 = 1u << 0;

// Horizontal passes take bands of rows, vertical passes bands of columns, so that each call
// scans whole lines.
constexpr QMKernel kKernels[] = {
    {"add_ChromaKeyFragment", qmk::add_ChromaKeyFragment, kWritesTexture0, QMTileRowBand},
    {"dilationKernel_H", qmk::dilationKernel_H, kWritesTexture0, QMTileRowBand},
    {"dilationKernel_V", qmk::dilationKernel_V, kWritesTexture0, QMTileColumnBand},
    {"erosionKernel_H", qmk::erosionKernel_H, kWritesTexture0, QMTileRowBand},
    {"erosionKernel_V", qmk::erosionKernel_V, kWritesTexture0, QMTileColumnBand},
    {"gaussianblurHorizontal", qmk::gaussianblurHorizontal, kWritesTexture0, QMTileRowBand},
    {"gaussianblurVertical", qmk::gaussianblurVertical, kWritesTexture0, QMTileColumnBand},
    {"thinKernel", qmk::thinKernel, kWritesTexture0, QMTileRowBand},
    {"thickenKernel", qmk::thickenKernel, kWritesTexture0, QMTileRowBand},
};

constexpr QMKernelTable kTable = {QM_KERNEL_ABI_VERSION, sizeof(kKernels) / sizeof(kKernels[0]), kKernels};

}  // namespace

extern "C" __attribute__((visibility("default"))) const QMKernelTable* qm_kernel_table(void) { return &kTable; }
