// Separable convolution with a weight table: the two passes of the Gaussian blur, and both in
// one pass (the horizontal sums kept in binary32 rather than rounded to the texture format).
//
// Edges: taps that fall outside the texture read the nearest edge texel (clamp to edge), so
// a uniform image stays uniform right up to its border and nothing dark bleeds in.
// All four channels are filtered. Sums are formed in binary32; each pass's result is rounded
// to the output format once. A symmetric table (as the engine's Gaussian is) is summed in pairs,
// (in[-k] + in[+k]) * w[k], which is the same convolution with half the multiplies.
#include "kernels.h"
// After the headers shared by all variants.
#include "isa_target.h"
#include "texels.h"
#include "vec.h"

namespace qmk::QMK_ISA_NAMESPACE {
namespace {

constexpr int kChannels = 4;
constexpr int kChunkFloats = 8 * kLanes;                // a vertical pass sums 8 vectors in registers
constexpr int kChunkPixels = kChunkFloats / kChannels;  // the columns they hold
// The 2r+1 rows of a vertical strip should stay in the core's own cache.
constexpr std::size_t kStripWorkingSet = 256 * 1024;

struct Blur {
  Image out;
  Image in;
  int r = 0;
  std::vector<float> weights;
  bool symmetric = false;
};

bool setUp(const QMKernelArguments& arguments, Blur& blur) {
  int32_t r = 0;
  if (!boundImage(arguments, 0, blur.out) || !boundImage(arguments, 1, blur.in) || !blur.out.sameShape(blur.in) ||
      !bufferValue(arguments, 2, r) || r < 0) {
    return false;
  }
  const QMBuffer& table = arguments.buffers[1];
  const std::size_t taps = 2 * static_cast<std::size_t>(r) + 1;
  if (table.data == nullptr || table.length < taps * sizeof(float)) return false;
  blur.r = r;
  blur.weights.resize(taps);
  std::memcpy(blur.weights.data(), table.data, taps * sizeof(float));
  blur.symmetric = std::equal(blur.weights.begin(), blur.weights.end(), blur.weights.rbegin());
  return true;
}

// NV vectors of a horizontal convolution: out[i] = sum_k w[k] * center[i + 4(k - r)].
template <int NV, bool Symmetric>
inline void horizontalTaps(const float* center, const float* w, int r, float* out) {
  F32v acc[NV];
  if constexpr (Symmetric) {
    for (int v = 0; v < NV; ++v) acc[v] = loadVec<F32v>(center + v * kLanes) * w[r];
    for (int k = 1; k <= r; ++k) {
      const float* right = center + k * kChannels;
      const float* left = center - k * kChannels;
      for (int v = 0; v < NV; ++v) {
        acc[v] += (loadVec<F32v>(right + v * kLanes) + loadVec<F32v>(left + v * kLanes)) * w[r + k];
      }
    }
  } else {
    for (int v = 0; v < NV; ++v) acc[v] = F32v{};
    for (int k = 0; k <= 2 * r; ++k) {
      const float* tap = center + (k - r) * kChannels;
      for (int v = 0; v < NV; ++v) acc[v] += loadVec<F32v>(tap + v * kLanes) * w[k];
    }
  }
  for (int v = 0; v < NV; ++v) storeVec(out + v * kLanes, acc[v]);
}

// `count` floats of a horizontal convolution; `center` has 4r floats before it and 4r + kLanes
// after the last value, `out` room for `count` rounded up to kLanes.
template <bool Symmetric>
void convolveRow(const float* center, std::size_t count, const float* w, int r, float* out) {
  std::size_t i = 0;
  for (; i + 4 * kLanes <= count; i += 4 * kLanes) horizontalTaps<4, Symmetric>(center + i, w, r, out + i);
  for (; i < count; i += kLanes) horizontalTaps<1, Symmetric>(center + i, w, r, out + i);
}

// kChunkPixels columns of a vertical convolution, from rows[k] + offset = in(y + k - r).
template <bool Symmetric>
inline void verticalTaps(const float* const* rows, std::size_t offset, const float* w, int r, float* out) {
  constexpr int NV = kChunkFloats / kLanes;
  F32v acc[NV];
  if constexpr (Symmetric) {
    for (int v = 0; v < NV; ++v) acc[v] = loadVec<F32v>(rows[r] + offset + v * kLanes) * w[r];
    for (int k = 1; k <= r; ++k) {
      const float* below = rows[r + k] + offset;
      const float* above = rows[r - k] + offset;
      for (int v = 0; v < NV; ++v) {
        acc[v] += (loadVec<F32v>(below + v * kLanes) + loadVec<F32v>(above + v * kLanes)) * w[r + k];
      }
    }
  } else {
    for (int v = 0; v < NV; ++v) acc[v] = F32v{};
    for (int k = 0; k <= 2 * r; ++k) {
      for (int v = 0; v < NV; ++v) acc[v] += loadVec<F32v>(rows[k] + offset + v * kLanes) * w[k];
    }
  }
  for (int v = 0; v < NV; ++v) storeVec(out + v * kLanes, acc[v]);
}

// Row y over texels x0 .. x0 + pixels - 1 convolved along x into `out` (room for the count
// rounded up to kLanes); `padded` has room for (pixels + 2r) * 4 + kLanes floats.
void convolveSourceRow(const Blur& blur, int y, int x0, int pixels, float* padded, float* out) {
  const int r = blur.r;
  // The row from x0 - r to x0 + pixels + r, edge texels repeated outside the texture.
  const int inside0 = std::max(0, x0 - r);
  const int inside1 = std::min(blur.in.width, x0 + pixels + r);
  float* const insideStart = padded + static_cast<std::size_t>(inside0 - (x0 - r)) * kChannels;
  float* const insideEnd = insideStart + static_cast<std::size_t>(inside1 - inside0) * kChannels;
  float* const paddedEnd = padded + (static_cast<std::size_t>(pixels) + 2 * r) * kChannels;
  loadFloats(blur.in, blur.in.at(inside0, y), static_cast<std::size_t>(inside1 - inside0) * kChannels, insideStart);
  for (float* p = padded; p < insideStart; p += kChannels) std::copy_n(insideStart, kChannels, p);
  for (float* p = insideEnd; p < paddedEnd; p += kChannels) std::copy_n(insideEnd - kChannels, kChannels, p);
  const float* center = padded + static_cast<std::size_t>(r) * kChannels;
  const std::size_t count = static_cast<std::size_t>(pixels) * kChannels;
  if (blur.symmetric) {
    convolveRow<true>(center, count, blur.weights.data(), r, out);
  } else {
    convolveRow<false>(center, count, blur.weights.data(), r, out);
  }
}

std::size_t paddedFloats(int pixels, int r) { return (static_cast<std::size_t>(pixels) + 2 * r) * kChannels + kLanes; }

void horizontalPass(const Blur& blur, const Span2D& span) {
  const int pixels = span.x1 - span.x0;
  const std::size_t count = static_cast<std::size_t>(pixels) * kChannels;
  std::vector<float> padded(paddedFloats(pixels, blur.r));
  std::vector<float> result(count + kLanes);
  for (int y = span.y0; y < span.y1; ++y) {
    convolveSourceRow(blur, y, span.x0, pixels, padded.data(), result.data());
    storeFloats(blur.out, result.data(), count, blur.out.at(span.x0, y));
  }
}

// kChunkPixels columns at a time of output row y from rows[k] = in(y + k - r) (floats).
void storeVerticalRow(const Blur& blur, const float* const* rows, int x0, int pixels, int y) {
  float result[kChunkFloats];
  const int chunks = (pixels + kChunkPixels - 1) / kChunkPixels;
  for (int c = 0; c < chunks; ++c) {
    const std::size_t offset = static_cast<std::size_t>(c) * kChunkFloats;
    if (blur.symmetric) {
      verticalTaps<true>(rows, offset, blur.weights.data(), blur.r, result);
    } else {
      verticalTaps<false>(rows, offset, blur.weights.data(), blur.r, result);
    }
    const int done = c * kChunkPixels;
    const std::size_t count = static_cast<std::size_t>(std::min(kChunkPixels, pixels - done)) * kChannels;
    storeFloats(blur.out, result, count, blur.out.at(x0 + done, y));
  }
}

// The strip's width: as wide as the cache allows for 2r+1 rows of floats, in whole chunks.
int stripPixels(int r) {
  const std::size_t fit = kStripWorkingSet / ((2 * static_cast<std::size_t>(r) + 1) * kChannels * sizeof(float));
  return std::max(kChunkPixels, static_cast<int>(fit) / kChunkPixels * kChunkPixels);
}

// Both directions in one walk down columns x0 .. x0 + pixels - 1: each source row is
// convolved along x into a ring of the last 2r+1 such rows, from which each output row is
// convolved along y. Sums stay in binary32 between the two.
void bothStrip(const Blur& blur, int x0, int pixels, int y0, int y1) {
  const int r = blur.r;
  const int taps = 2 * r + 1;
  const int lastRow = blur.in.height - 1;
  const int chunks = (pixels + kChunkPixels - 1) / kChunkPixels;
  const std::size_t rowFloats = static_cast<std::size_t>(chunks) * kChunkFloats;
  std::vector<float> ring(static_cast<std::size_t>(taps) * rowFloats);
  std::vector<float> padded(paddedFloats(pixels, r));
  std::vector<const float*> rows(static_cast<std::size_t>(taps));
  const auto ringRow = [&](int sy) { return ring.data() + static_cast<std::size_t>(sy % taps) * rowFloats; };
  int loaded = std::max(0, y0 - r) - 1;  // last source row in the ring
  for (int y = y0; y < y1; ++y) {
    for (const int need = std::min(lastRow, y + r); loaded < need;) {
      ++loaded;
      convolveSourceRow(blur, loaded, x0, pixels, padded.data(), ringRow(loaded));
    }
    for (int k = 0; k < taps; ++k) rows[k] = ringRow(std::clamp(y + k - r, 0, lastRow));
    storeVerticalRow(blur, rows.data(), x0, pixels, y);
  }
}

// Columns x0 .. x0 + pixels - 1, walked row by row so that memory is read in long runs.
void verticalStrip(const Blur& blur, int x0, int pixels, int y0, int y1) {
  const int r = blur.r;
  const int taps = 2 * r + 1;
  const int lastRow = blur.in.height - 1;
  const int chunks = (pixels + kChunkPixels - 1) / kChunkPixels;
  const std::size_t rowFloats = static_cast<std::size_t>(chunks) * kChunkFloats;
  // Float textures are read in place when every chunk is whole; otherwise each source row is
  // converted once into a ring of the last 2r+1 rows.
  const bool inPlace = blur.in.format == QMTexelRGBA32Float && pixels % kChunkPixels == 0;
  std::vector<float> ring(inPlace ? 0 : static_cast<std::size_t>(taps) * rowFloats);
  std::vector<const float*> rows(static_cast<std::size_t>(taps));
  const auto source = [&](int sy) -> const float* {
    if (inPlace) return reinterpret_cast<const float*>(blur.in.at(x0, sy));
    return ring.data() + static_cast<std::size_t>(sy % taps) * rowFloats;
  };
  int loaded = std::max(0, y0 - r) - 1;  // last source row in the ring

  for (int y = y0; y < y1; ++y) {
    if (!inPlace) {
      for (const int need = std::min(lastRow, y + r); loaded < need;) {
        ++loaded;
        loadFloats(blur.in, blur.in.at(x0, loaded), static_cast<std::size_t>(pixels) * kChannels,
                   ring.data() + static_cast<std::size_t>(loaded % taps) * rowFloats);
      }
    }
    for (int k = 0; k < taps; ++k) rows[k] = source(std::clamp(y + k - r, 0, lastRow));
    storeVerticalRow(blur, rows.data(), x0, pixels, y);
  }
}

void blurHorizontal(const QMKernelArguments* arguments, const QMTile* tile) {
  Blur blur;
  if (!setUp(*arguments, blur)) return;
  const Span2D span = clipTile(*tile, blur.out);
  if (!span.empty()) horizontalPass(blur, span);
}

void blurVertical(const QMKernelArguments* arguments, const QMTile* tile) {
  Blur blur;
  if (!setUp(*arguments, blur)) return;
  const Span2D span = clipTile(*tile, blur.out);
  if (span.empty()) return;
  const int strip = stripPixels(blur.r);
  for (int x = span.x0; x < span.x1; x += strip) {
    verticalStrip(blur, x, std::min(strip, span.x1 - x), span.y0, span.y1);
  }
}

void blurBoth(const QMKernelArguments* arguments, const QMTile* tile) {
  Blur blur;
  if (!setUp(*arguments, blur)) return;
  const Span2D span = clipTile(*tile, blur.out);
  if (span.empty()) return;
  if (blur.r == 0 && blur.weights[0] == 1.0f && blur.out.format == blur.in.format) {
    // A single tap of one copies.
    const std::size_t bytes = static_cast<std::size_t>(span.x1 - span.x0) * blur.in.texel;
    for (int y = span.y0; y < span.y1; ++y) std::memcpy(blur.out.at(span.x0, y), blur.in.at(span.x0, y), bytes);
    return;
  }
  const int strip = stripPixels(blur.r);
  for (int x = span.x0; x < span.x1; x += strip) bothStrip(blur, x, std::min(strip, span.x1 - x), span.y0, span.y1);
}

}  // namespace
}  // namespace qmk::QMK_ISA_NAMESPACE

namespace qmk {

template <>
void gaussianblurHorizontal<QMK_ISA>(const QMKernelArguments* arguments, const QMTile* tile) {
  QMK_ISA_NAMESPACE::blurHorizontal(arguments, tile);
}

template <>
void gaussianblurHV<QMK_ISA>(const QMKernelArguments* arguments, const QMTile* tile) {
  QMK_ISA_NAMESPACE::blurBoth(arguments, tile);
}

template <>
void gaussianblurVertical<QMK_ISA>(const QMKernelArguments* arguments, const QMTile* tile) {
  QMK_ISA_NAMESPACE::blurVertical(arguments, tile);
}

}  // namespace qmk
