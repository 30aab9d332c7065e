// The final composite of the frame and the refined matte.
//
// The matte's opacity is its red channel (the matte is grey), clamped to 0..1.
// Mode 0, keyed frame, straight (unpremultiplied) alpha: the frame's colour unchanged and
//   alpha = frame alpha x matte, so the colour of soft edges is kept and nothing darkens.
// Mode 1, the matte itself: an opaque grey image, (m, m, m, 1).
// Textures must share one size; formats may differ.
#include "kernels.h"
// After the headers shared by all variants.
#include "isa_target.h"
#include "texels.h"
#include "vec.h"

namespace qmk::QMK_ISA_NAMESPACE {
namespace {

constexpr int kChunkFloats = 1024;

// Each texel's red value in all four of its lanes.
inline F32v redOfEachTexel(F32v v) {
  constexpr I32v kRedLanes = vecOf<I32v>([](int i) { return i & ~3; });
  return __builtin_shuffle(v, kRedLanes);
}

constexpr F32v kAlphaLanes = vecOf<F32v>([](int i) { return i % 4 == 3 ? 1.0f : 0.0f; });

void keyed(const float* frame, const float* matte, float* out, std::size_t count) {
  for (std::size_t i = 0; i < count; i += kLanes) {
    const F32v m = redOfEachTexel(clamp01(loadVec<F32v>(matte + i)));
    // 1 in colour lanes, m in the alpha lane.
    const F32v scale = kAlphaLanes > 0.5f ? m : splat(1.0f);
    storeVec(out + i, loadVec<F32v>(frame + i) * scale);
  }
}

void matteOnly(const float* matte, float* out, std::size_t count) {
  for (std::size_t i = 0; i < count; i += kLanes) {
    const F32v m = redOfEachTexel(clamp01(loadVec<F32v>(matte + i)));
    storeVec(out + i, kAlphaLanes > 0.5f ? splat(1.0f) : m);
  }
}

void composite(const QMKernelArguments* arguments, const QMTile* tile) {
  Image out;
  Image frame;
  Image matte;
  uint8_t showMatte = 0;
  if (!boundImage(*arguments, 0, out) || !boundImage(*arguments, 1, frame) || !boundImage(*arguments, 2, matte) ||
      !out.sameShape(frame) || !out.sameShape(matte) || !bufferValue(*arguments, 1, showMatte)) {
    return;
  }
  const Span2D span = clipTile(*tile, out);
  alignas(kVecBytes) float frameValues[kChunkFloats] = {};
  alignas(kVecBytes) float matteValues[kChunkFloats] = {};
  alignas(kVecBytes) float result[kChunkFloats];
  const int chunkTexels = kChunkFloats / 4;
  for (int y = span.y0; y < span.y1; ++y) {
    for (int x = span.x0; x < span.x1; x += chunkTexels) {
      const std::size_t count = static_cast<std::size_t>(std::min(chunkTexels, span.x1 - x)) * 4;
      loadFloats(matte, matte.at(x, y), count, matteValues);
      if (showMatte != 0) {
        matteOnly(matteValues, result, count);
      } else {
        loadFloats(frame, frame.at(x, y), count, frameValues);
        keyed(frameValues, matteValues, result, count);
      }
      storeFloats(out, result, count, out.at(x, y));
    }
  }
}

}  // namespace
}  // namespace qmk::QMK_ISA_NAMESPACE

namespace qmk {

template <>
void add_ChromaKeyFragment<QMK_ISA>(const QMKernelArguments* arguments, const QMTile* tile) {
  QMK_ISA_NAMESPACE::composite(arguments, tile);
}

}  // namespace qmk
