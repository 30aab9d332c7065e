// Kernels that count how often each texel is visited: channel 0 of the float texture at
// index 0 goes up by one per visit, in each shape of tile.
#include <algorithm>
#include <cstring>

#include "metal/kernel_abi.h"

namespace {

void countVisits(const QMKernelArguments* arguments, const QMTile* tile) {
  const QMTexture& t = arguments->textures[0];
  if (t.data == nullptr || t.format != QMTexelRGBA32Float) return;
  const auto x1 = std::min<uint32_t>(tile->x1, static_cast<uint32_t>(t.width));
  const auto y1 = std::min<uint32_t>(tile->y1, static_cast<uint32_t>(t.height));
  for (uint32_t y = tile->y0; y < y1; ++y) {
    for (uint32_t x = tile->x0; x < x1; ++x) {
      float* texel = reinterpret_cast<float*>(t.data + y * t.bytesPerRow) + 4 * x;
      texel[0] += 1.0f;
    }
  }
}

constexpr QMKernel kKernels[] = {
    {"countVisitsByRows", countVisits, 1, QMTileRowBand},
    {"countVisitsByColumns", countVisits, 1, QMTileColumnBand},
    {"countVisitsBySlabs", countVisits, 1, QMTileRowSlab},
};

constexpr QMKernelTable kTable = {QM_KERNEL_ABI_VERSION, sizeof(kKernels) / sizeof(kKernels[0]), kKernels};

}  // namespace

extern "C" __attribute__((visibility("default"))) const QMKernelTable* qm_kernel_table(void) { return &kTable; }
