// The kernels of the library, by the names the engine looks up.
#pragma once

#include "metal/kernel_abi.h"

namespace qmk {

// Texture 0 out, 1 in; buffer 1: 2r+1 float weights, tap k at offset k - r; buffer 2: int32 r.
// out(x, y) = sum_k weight[k] * in(x + k - r, y) (Horizontal) or in(x, y + k - r) (Vertical).
void gaussianblurHorizontal(const QMKernelArguments* arguments, const QMTile* tile);
void gaussianblurVertical(const QMKernelArguments* arguments, const QMTile* tile);

// Texture 0 out, 1 in (same size and format); buffer 0: int32 r. Minimum (erosion) or maximum
// (dilation) over the 2r+1 texels centred on each position along x (H) or y (V).
void erosionKernel_H(const QMKernelArguments* arguments, const QMTile* tile);
void erosionKernel_V(const QMKernelArguments* arguments, const QMTile* tile);
void dilationKernel_H(const QMKernelArguments* arguments, const QMTile* tile);
void dilationKernel_V(const QMKernelArguments* arguments, const QMTile* tile);

// Textures 0 and 1: one texture, changed in place; buffer 0: float strength in (0, 1].
void thinKernel(const QMKernelArguments* arguments, const QMTile* tile);
void thickenKernel(const QMKernelArguments* arguments, const QMTile* tile);

// Texture 0 out, 1 frame, 2 matte; buffer 1: one byte, 0 keyed frame, 1 the matte itself.
void add_ChromaKeyFragment(const QMKernelArguments* arguments, const QMTile* tile);

}  // namespace qmk
