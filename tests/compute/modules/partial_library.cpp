// A kernel library like the bundle's, but without "dilationKernel_H".
#include "kernels.h"

namespace {

constexpr QMKernel kKernels[] = {
    {"add_ChromaKeyFragment", qmk::add_ChromaKeyFragment, 1, QMTileRowBand},
    {"dilationKernel_V", qmk::dilationKernel_V, 1, QMTileRowSlab},
    {"erosionKernel_H", qmk::erosionKernel_H, 1, QMTileRowBand},
    {"erosionKernel_V", qmk::erosionKernel_V, 1, QMTileRowSlab},
    {"gaussianblurHorizontal", qmk::gaussianblurHorizontal, 1, QMTileRowBand},
    {"gaussianblurVertical", qmk::gaussianblurVertical, 1, QMTileRowSlab},
    {"thinKernel", qmk::thinKernel, 1, QMTileRowBand},
    {"thickenKernel", qmk::thickenKernel, 1, QMTileRowBand},
};

constexpr QMKernelTable kTable = {QM_KERNEL_ABI_VERSION, sizeof(kKernels) / sizeof(kKernels[0]), kKernels};

}  // namespace

extern "C" __attribute__((visibility("default"))) const QMKernelTable* qm_kernel_table(void) { return &kTable; }
