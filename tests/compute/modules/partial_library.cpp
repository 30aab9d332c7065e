// A kernel library like the bundle's, but without "dilationKernel_H".
#include "kernels.h"

namespace {

// Each entry is the baseline instantiation. dilationKernel_V stays in the table, so when
// MissingKernelTest sees it reported as missing, that comes from the order in which the engine
// looks kernels up, not from this library.
constexpr QMKernel kKernels[] = {
    {"add_ChromaKeyFragment", qmk::add_ChromaKeyFragment<qmk::Isa::baseline>, 1, QMTileRowBand},
    {"dilationKernel_V", qmk::dilationKernel_V<qmk::Isa::baseline>, 1, QMTileRowSlab},
    {"erosionKernel_H", qmk::erosionKernel_H<qmk::Isa::baseline>, 1, QMTileRowBand},
    {"erosionKernel_V", qmk::erosionKernel_V<qmk::Isa::baseline>, 1, QMTileRowSlab},
    {"gaussianblurHorizontal", qmk::gaussianblurHorizontal<qmk::Isa::baseline>, 1, QMTileRowBand},
    {"gaussianblurVertical", qmk::gaussianblurVertical<qmk::Isa::baseline>, 1, QMTileRowSlab},
    {"thinKernel", qmk::thinKernel<qmk::Isa::baseline>, 1, QMTileRowBand},
    {"thickenKernel", qmk::thickenKernel<qmk::Isa::baseline>, 1, QMTileRowBand},
};

// The count follows the array, so rows can change freely; the matching ABI version sets this table
// apart from foreign_library.cpp's.
constexpr QMKernelTable kTable = {QM_KERNEL_ABI_VERSION, sizeof(kKernels) / sizeof(kKernels[0]), kKernels};

}  // namespace

extern "C" __attribute__((visibility("default"))) const QMKernelTable* qm_kernel_table(void) { return &kTable; }
