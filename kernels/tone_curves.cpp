// Thinning and thickening of a matte by a tone curve applied in place.
//
// Each channel value m (clamped to 0..1) goes through Schlick's bias curve
//   f(m) = m / (a (1 - m) + 1),   a = 1/b - 2,
// which keeps 0 and 1 fixed, is smooth and monotonic, and bends the whole ramp of a soft
// edge instead of clipping it, so edges shrink or grow without stair-steps. Thinning uses
// b = 0.5 - 0.4 s (at s = 1, 0.5 becomes 0.1): faint fringes and stray wisps fade and the
// edge moves inwards. Thickening uses b = 0.5 + 0.4 s (0.5 becomes 0.9): faint detail such
// as hair comes up and the edge moves outwards. The two are mirror images:
// thicken(m) = 1 - thin(1 - m). A strength s of 0 or below leaves the texture unchanged;
// above 1 it counts as 1. Each texel depends on itself alone, so the pass may run in place.
#include "kernels.h"
// After the headers shared by all variants.
#include "isa_target.h"
#include "texels.h"
#include "vec.h"

namespace qmk::QMK_ISA_NAMESPACE {
namespace {

constexpr int kChunkFloats = 1024;
constexpr float kBend = 0.4f;

void applyCurve(float* values, std::size_t count, float a) {
  for (std::size_t i = 0; i < count; i += kLanes) {
    const F32v m = clamp01(loadVec<F32v>(values + i));
    storeVec(values + i, m / (a * (1.0f - m) + 1.0f));
  }
}

void run(const QMKernelArguments& arguments, const QMTile& tile, float direction) {
  Image image;
  float strength = 0.0f;
  if (!boundImage(arguments, 0, image) || !bufferValue(arguments, 0, strength) || !(strength > 0.0f)) return;
  const float bias = 0.5f + direction * kBend * std::min(strength, 1.0f);
  const float a = 1.0f / bias - 2.0f;
  const Span2D span = clipTile(tile, image);
  alignas(kVecBytes) float values[kChunkFloats] = {};
  const std::size_t rowFloats = static_cast<std::size_t>(span.x1 - span.x0) * 4;
  for (int y = span.y0; y < span.y1; ++y) {
    uint8_t* row = image.at(span.x0, y);
    for (std::size_t done = 0; done < rowFloats; done += kChunkFloats) {
      const std::size_t count = std::min<std::size_t>(kChunkFloats, rowFloats - done);
      uint8_t* at = row + done * image.texel / 4;
      loadFloats(image, at, count, values);
      applyCurve(values, count, a);
      storeFloats(image, values, count, at);
    }
  }
}

}  // namespace
}  // namespace qmk::QMK_ISA_NAMESPACE

namespace qmk {

template <>
void thinKernel<QMK_ISA>(const QMKernelArguments* arguments, const QMTile* tile) {
  QMK_ISA_NAMESPACE::run(*arguments, *tile, -1.0f);
}

template <>
void thickenKernel<QMK_ISA>(const QMKernelArguments* arguments, const QMTile* tile) {
  QMK_ISA_NAMESPACE::run(*arguments, *tile, 1.0f);
}

}  // namespace qmk
