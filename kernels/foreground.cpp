// Foreground estimation on textures: the steps of the multi-level method of Germer, Uelwer,
// Conrad and Harmeling, "Fast Multi-Level Foreground Estimation" (ICPR 2020), which solves
// I = a F + (1 - a) B for the subject's colour F and the background's colour B, smoothly in space.
//
// The engine runs it coarse to fine: F and B start as the frame's mean colour, each level
// resamples them (nearest texel) to its size, samples the frame and the matte the same way and
// relaxes F and B there. The relaxation is Gauss-Seidel in red-black order, so that a dispatch
// updates the texels of one parity from their four neighbours of the other, which it does not
// write: every texel of the dispatch can run at once.
//
// F, B and the level textures are RGBA32Float (F and B in red, green, blue); the frame and the
// matte may have any format. The matte's opacity is its red channel, clamped to 0..1.
#include "kernels.h"
// After the headers shared by all variants.
#include "isa_target.h"
#include "texels.h"

namespace qmk::QMK_ISA_NAMESPACE {
namespace {

// The paper's settings: a small regulariser and the matte's gradient steering the smoothing.
constexpr float kRegularisation = 1e-5f;
constexpr float kGradientWeight = 1.0f;
constexpr int kChunkTexels = 256;

bool boundFloatImage(const QMKernelArguments& arguments, int index, Image& image) {
  return boundImage(arguments, index, image) && image.format == QMTexelRGBA32Float;
}

float* texelAt(const Image& image, int x, int y) { return reinterpret_cast<float*>(image.at(x, y)); }

// The texel of a `from`-texel line that texel `x` of a `to`-texel line samples.
int nearest(int x, int to, int from) { return std::min(from - 1, static_cast<int>(int64_t{x} * from / to)); }

// 0..1; NaN counts as 0.
float opacity(float m) { return m > 0.0f ? std::min(m, 1.0f) : 0.0f; }

// Textures 0 F, 1 B (one texel each), 2 the frame: F = B = the frame's mean colour.
void mean(const QMKernelArguments* arguments, const QMTile* tile) {
  Image f;
  Image b;
  Image frame;
  if (tile->x0 != 0 || tile->y0 != 0 || !boundFloatImage(*arguments, 0, f) || !boundFloatImage(*arguments, 1, b) ||
      !boundImage(*arguments, 2, frame)) {
    return;
  }
  double sums[3] = {};
  float values[kChunkTexels * 4];
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; x += kChunkTexels) {
      const int count = std::min(kChunkTexels, frame.width - x);
      loadFloats(frame, frame.at(x, y), static_cast<std::size_t>(count) * 4, values);
      for (int i = 0; i < count; ++i) {
        for (int c = 0; c < 3; ++c) sums[c] += static_cast<double>(values[i * 4 + c]);
      }
    }
  }
  const double texels = static_cast<double>(frame.width) * frame.height;
  for (int c = 0; c < 3; ++c) {
    texelAt(f, 0, 0)[c] = texelAt(b, 0, 0)[c] = static_cast<float>(sums[c] / texels);
  }
}

// Texture 0 the level (colour and opacity), 1 the frame, 2 the matte (the frame's size).
void level(const QMKernelArguments* arguments, const QMTile* tile) {
  Image out;
  Image frame;
  Image matte;
  if (!boundFloatImage(*arguments, 0, out) || !boundImage(*arguments, 1, frame) || !boundImage(*arguments, 2, matte) ||
      !frame.sameShape(matte)) {
    return;
  }
  const Span2D span = clipTile(*tile, out);
  if (span.empty()) return;
  // The frame's and the matte's rows that a level row samples, as floats.
  const std::size_t rowFloats = static_cast<std::size_t>(frame.width) * 4;
  std::vector<float> colours(rowFloats);
  std::vector<float> opacities(rowFloats);
  for (int y = span.y0; y < span.y1; ++y) {
    const int sy = nearest(y, out.height, frame.height);
    loadFloats(frame, frame.row(sy), rowFloats, colours.data());
    loadFloats(matte, matte.row(sy), rowFloats, opacities.data());
    for (int x = span.x0; x < span.x1; ++x) {
      const std::size_t sx = static_cast<std::size_t>(nearest(x, out.width, frame.width)) * 4;
      float* texel = texelAt(out, x, y);
      std::copy_n(colours.data() + sx, 3, texel);
      texel[3] = opacity(opacities[sx]);
    }
  }
}

// Texture 0 out, 1 in: the nearest texel of `in` for every texel of `out`.
void resample(const QMKernelArguments* arguments, const QMTile* tile) {
  Image out;
  Image in;
  if (!boundFloatImage(*arguments, 0, out) || !boundFloatImage(*arguments, 1, in)) return;
  const Span2D span = clipTile(*tile, out);
  for (int y = span.y0; y < span.y1; ++y) {
    const int sy = nearest(y, out.height, in.height);
    for (int x = span.x0; x < span.x1; ++x) {
      std::copy_n(texelAt(in, nearest(x, out.width, in.width), sy), 4, texelAt(out, x, y));
    }
  }
}

// Textures 0 F and 1 B, changed in place, 2 the level; buffer 0: int32 parity. Each texel with
// (x + y) % 2 == parity gets the F and B that minimise its compositing error plus the
// differences to its four neighbours (the edge's texel stands in for one beyond it), weighted
// less across edges of the matte.
void sweep(const QMKernelArguments* arguments, const QMTile* tile) {
  Image f;
  Image b;
  Image image;
  int32_t parity = 0;
  if (!boundFloatImage(*arguments, 0, f) || !boundFloatImage(*arguments, 1, b) ||
      !boundFloatImage(*arguments, 2, image) || !f.sameShape(b) || !f.sameShape(image) ||
      !bufferValue(*arguments, 0, parity)) {
    return;
  }
  const Span2D span = clipTile(*tile, f);
  const int w = f.width;
  const int h = f.height;
  for (int y = span.y0; y < span.y1; ++y) {
    const int first = span.x0 + ((span.x0 + y + parity) & 1);
    for (int x = first; x < span.x1; x += 2) {
      const float* own = texelAt(image, x, y);
      const float a0 = own[3];
      const float a1 = 1.0f - a0;
      float a00 = a0 * a0;
      const float a01 = a0 * a1;
      float a11 = a1 * a1;
      float b0[3];
      float b1[3];
      for (int c = 0; c < 3; ++c) {
        b0[c] = a0 * own[c];
        b1[c] = a1 * own[c];
      }
      const int neighbours[4][2] = {
          {std::max(x - 1, 0), y}, {std::min(x + 1, w - 1), y}, {x, std::max(y - 1, 0)}, {x, std::min(y + 1, h - 1)}};
      for (const auto& [nx, ny] : neighbours) {
        const float weight = kRegularisation + kGradientWeight * std::abs(a0 - texelAt(image, nx, ny)[3]);
        a00 += weight;
        a11 += weight;
        const float* nf = texelAt(f, nx, ny);
        const float* nb = texelAt(b, nx, ny);
        for (int c = 0; c < 3; ++c) {
          b0[c] += weight * nf[c];
          b1[c] += weight * nb[c];
        }
      }
      const float inverse = 1.0f / (a00 * a11 - a01 * a01);
      float* outF = texelAt(f, x, y);
      float* outB = texelAt(b, x, y);
      for (int c = 0; c < 3; ++c) {
        outF[c] = std::clamp(inverse * (a11 * b0[c] - a01 * b1[c]), 0.0f, 1.0f);
        outB[c] = std::clamp(inverse * (a00 * b1[c] - a01 * b0[c]), 0.0f, 1.0f);
      }
    }
  }
}

// Texture 0 out, 1 the frame, 2 the matte, 3 F (all one size): the frame, with F's colour where
// the matte is strictly between 0 and 1.
void colours(const QMKernelArguments* arguments, const QMTile* tile) {
  Image out;
  Image frame;
  Image matte;
  Image f;
  if (!boundImage(*arguments, 0, out) || !boundImage(*arguments, 1, frame) || !boundImage(*arguments, 2, matte) ||
      !boundFloatImage(*arguments, 3, f) || !out.sameShape(frame) || !out.sameShape(matte) || !out.sameShape(f)) {
    return;
  }
  const Span2D span = clipTile(*tile, out);
  float values[kChunkTexels * 4];
  float m[kChunkTexels * 4];
  for (int y = span.y0; y < span.y1; ++y) {
    for (int x = span.x0; x < span.x1; x += kChunkTexels) {
      const int count = std::min(kChunkTexels, span.x1 - x);
      const std::size_t floats = static_cast<std::size_t>(count) * 4;
      loadFloats(frame, frame.at(x, y), floats, values);
      loadFloats(matte, matte.at(x, y), floats, m);
      const float* estimate = texelAt(f, x, y);
      for (int i = 0; i < count; ++i) {
        if (m[i * 4] > 0.0f && m[i * 4] < 1.0f) std::copy_n(estimate + i * 4, 3, values + i * 4);
      }
      storeFloats(out, values, floats, out.at(x, y));
    }
  }
}

}  // namespace
}  // namespace qmk::QMK_ISA_NAMESPACE

namespace qmk {

template <>
void foregroundMean<QMK_ISA>(const QMKernelArguments* arguments, const QMTile* tile) {
  QMK_ISA_NAMESPACE::mean(arguments, tile);
}
template <>
void foregroundLevel<QMK_ISA>(const QMKernelArguments* arguments, const QMTile* tile) {
  QMK_ISA_NAMESPACE::level(arguments, tile);
}
template <>
void foregroundResample<QMK_ISA>(const QMKernelArguments* arguments, const QMTile* tile) {
  QMK_ISA_NAMESPACE::resample(arguments, tile);
}
template <>
void foregroundSweep<QMK_ISA>(const QMKernelArguments* arguments, const QMTile* tile) {
  QMK_ISA_NAMESPACE::sweep(arguments, tile);
}
template <>
void foregroundColours<QMK_ISA>(const QMKernelArguments* arguments, const QMTile* tile) {
  QMK_ISA_NAMESPACE::colours(arguments, tile);
}

}  // namespace qmk
