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

// All three textures RGBA8: kLanes texels at a time as 32-bit words, colour bytes kept as
// they are (scaling to 0..1 and back gives them unchanged); the keyed alpha is computed with
// the same float arithmetic as the general path, so results are identical.
int bytesAcross(const Image& out, const Image& frame, const Image& matte, int x, int x1, int y, bool showMatte) {
  using U8Words = uint8_t __attribute__((vector_size(kLanes)));
  const auto* f = reinterpret_cast<const uint32_t*>(frame.at(x, y));
  const auto* m = reinterpret_cast<const uint32_t*>(matte.at(x, y));
  auto* o = reinterpret_cast<uint32_t*>(out.at(x, y));
  int done = 0;
  for (; x + done + kLanes <= x1; done += kLanes) {
    const U32v red = loadVec<U32v>(m + done) & 0xFFu;
    if (showMatte) {
      storeVec(o + done, red * 0x010101u | 0xFF000000u);
      continue;
    }
    const U32v words = loadVec<U32v>(f + done);
    const F32v alpha = __builtin_convertvector((I32v)(words >> 24), F32v) * (1.0f / 255.0f);
    const F32v opacity = clamp01(__builtin_convertvector((I32v)red, F32v) * (1.0f / 255.0f));
    uint8_t keyedAlpha[kVecBytes / sizeof(float)];
    floatToUnorm8(keyedAlpha, alpha * opacity);
    const U32v wide = __builtin_convertvector(loadVec<U8Words>(keyedAlpha), U32v);
    storeVec(o + done, (words & 0x00FFFFFFu) | wide << 24);
  }
  return done;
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
  const bool bytes =
      out.format == QMTexelRGBA8Unorm && frame.format == QMTexelRGBA8Unorm && matte.format == QMTexelRGBA8Unorm;
  for (int y = span.y0; y < span.y1; ++y) {
    const int x0 = span.x0 + (bytes ? bytesAcross(out, frame, matte, span.x0, span.x1, y, showMatte != 0) : 0);
    for (int x = x0; x < span.x1; x += chunkTexels) {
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
