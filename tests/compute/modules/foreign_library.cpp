// A shared object with a kernel table of an ABI this device does not run.
#include "metal/kernel_abi.h"

namespace {
constexpr QMKernelTable kTable = {QM_KERNEL_ABI_VERSION + 1, 0, nullptr};
}

extern "C" __attribute__((visibility("default"))) const QMKernelTable* qm_kernel_table(void) { return &kTable; }
