// The kernels of the library, by the names the engine looks up. Each is built once per
// instruction set (see isa/cpu_isa.h); the table picks the set at run time.
#pragma once

#include "cpu_isa.h"
#include "metal/kernel_abi.h"

namespace qmk {

// Texture 0 out, 1 in; buffer 1: 2r+1 float weights, tap k at offset k - r; buffer 2: int32 r.
// out(x, y) = sum_k weight[k] * in(x + k - r, y) (Horizontal) or in(x, y + k - r) (Vertical).
template <Isa>
void gaussianblurHorizontal(const QMKernelArguments* arguments, const QMTile* tile);
template <Isa>
void gaussianblurVertical(const QMKernelArguments* arguments, const QMTile* tile);
// Both in one dispatch, for small r (same bindings; no rounding in between); tiles of whole rows.
template <Isa>
void gaussianblurHV(const QMKernelArguments* arguments, const QMTile* tile);

// Texture 0 out, 1 in (same size and format); buffer 0: int32 r. Minimum (erosion) or maximum
// (dilation) over the 2r+1 texels centred on each position along x (H) or y (V).
template <Isa>
void erosionKernel_H(const QMKernelArguments* arguments, const QMTile* tile);
template <Isa>
void erosionKernel_V(const QMKernelArguments* arguments, const QMTile* tile);
template <Isa>
void dilationKernel_H(const QMKernelArguments* arguments, const QMTile* tile);
template <Isa>
void dilationKernel_V(const QMKernelArguments* arguments, const QMTile* tile);

// Both directions in one dispatch, for small r (same bindings); tiles of whole rows.
template <Isa>
void erosionKernel_HV(const QMKernelArguments* arguments, const QMTile* tile);
template <Isa>
void dilationKernel_HV(const QMKernelArguments* arguments, const QMTile* tile);

// Textures 0 and 1: one texture, changed in place; buffer 0: float strength in (0, 1].
template <Isa>
void thinKernel(const QMKernelArguments* arguments, const QMTile* tile);
template <Isa>
void thickenKernel(const QMKernelArguments* arguments, const QMTile* tile);

// Texture 0 out, 1 frame, 2 matte; buffer 1: one byte, 0 keyed frame, 1 the matte itself.
template <Isa>
void add_ChromaKeyFragment(const QMKernelArguments* arguments, const QMTile* tile);

// Foreground estimation (foreground.cpp); textures named there. Mean: 0 F, 1 B, 2 frame.
// Level: 0 level, 1 frame, 2 matte. Resample: 0 out, 1 in. Sweep: 0 F, 1 B, 2 level; buffer 0:
// int32 parity. Colours: 0 out, 1 frame, 2 matte, 3 F.
template <Isa>
void foregroundMean(const QMKernelArguments* arguments, const QMTile* tile);
template <Isa>
void foregroundLevel(const QMKernelArguments* arguments, const QMTile* tile);
template <Isa>
void foregroundResample(const QMKernelArguments* arguments, const QMTile* tile);
template <Isa>
void foregroundSweep(const QMKernelArguments* arguments, const QMTile* tile);
template <Isa>
void foregroundColours(const QMKernelArguments* arguments, const QMTile* tile);

}  // namespace qmk
