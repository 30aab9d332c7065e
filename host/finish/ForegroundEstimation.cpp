/*
 * Splits a frame into foreground and background colours by solving a small linear system at each
 * pixel, from a tiny grid up to full size. Each level starts from the previous level's two
 * estimates, enlarged, and refines them against the frame and matte sampled at its own size. The
 * result depends on the sweep order, because pixels are updated in place.
 */
#include "finish/ForegroundEstimation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// The paper's settings: a small regulariser, the matte's gradient steering the smoothing, many
// iterations on the small levels and few on the large ones.
constexpr float kRegularisation = 1e-5f;
constexpr float kGradientWeight = 1.0f;
constexpr int kSmallSize = 32;
constexpr int kSmallIterations = 10;
constexpr int kLargeIterations = 2;

// Nearest-neighbour resampling of `planes` values a pixel to w x h.
template <int kChannels>
std::vector<float> Nearest(const std::vector<float>& planes, int width, int height, int w, int h) {
  std::vector<float> out(static_cast<std::size_t>(w) * h * kChannels);
  for (int y = 0; y < h; ++y) {
    // Shrinking 4 rows to 2 takes rows 0 and 2. The product is formed in 64 bits so that large
    // sizes cannot overflow it.
    const int sy = std::min(height - 1, static_cast<int>(static_cast<long long>(y) * height / h));
    for (int x = 0; x < w; ++x) {
      const int sx = std::min(width - 1, static_cast<int>(static_cast<long long>(x) * width / w));
      const float* from = planes.data() + (static_cast<std::size_t>(sy) * width + sx) * kChannels;
      std::copy_n(from, kChannels, out.data() + (static_cast<std::size_t>(y) * w + x) * kChannels);
    }
  }
  return out;
}

// Gauss-Seidel sweeps over one level: each pixel's F and B minimise the compositing error plus
// the difference to its four neighbours, weighted less across edges of the matte.
void Sweep(const std::vector<float>& image, const std::vector<float>& alpha, int w, int h, std::vector<float>& f,
           std::vector<float>& b) {
  constexpr int kOffsets[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  // Later pixels read neighbours already updated in this sweep, so changing the order or splitting
  // the rows among threads would change the result.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      const float a0 = alpha[i];
      const float a1 = 1 - a0;
      // These are the entries of a symmetric 2 x 2 system for F and B; its matrix is shared by the
      // three channels, and only the right-hand sides differ.
      float a00 = a0 * a0;
      const float a01 = a0 * a1;
      float a11 = a1 * a1;
      float b0[3];
      float b1[3];
      for (int c = 0; c < 3; ++c) {
        b0[c] = a0 * image[i * 3 + c];
        b1[c] = a1 * image[i * 3 + c];
      }
      for (const auto& offset : kOffsets) {
        // At the border the clamp makes the pixel its own neighbour, so it is pulled towards its
        // present value.
        const int nx = std::clamp(x + offset[0], 0, w - 1);
        const int ny = std::clamp(y + offset[1], 0, h - 1);
        const std::size_t j = static_cast<std::size_t>(ny) * w + nx;
        // The pull grows with the matte difference: equal alphas give 0.00001, a difference of 0.5
        // gives about 0.50001.
        const float weight = kRegularisation + kGradientWeight * std::abs(a0 - alpha[j]);
        a00 += weight;
        a11 += weight;
        for (int c = 0; c < 3; ++c) {
          b0[c] += weight * f[j * 3 + c];
          b1[c] += weight * b[j * 3 + c];
        }
      }
      // Without the neighbour weights the determinant would be zero, as a0² a1² equals (a0 a1)²;
      // the regulariser keeps it positive even where the matte is flat.
      const float inverse = 1 / (a00 * a11 - a01 * a01);
      for (int c = 0; c < 3; ++c) {
        // Clamping keeps colours in range before the next pixels read them.
        f[i * 3 + c] = std::clamp(inverse * (a11 * b0[c] - a01 * b1[c]), 0.0f, 1.0f);
        b[i * 3 + c] = std::clamp(inverse * (a00 * b1[c] - a01 * b0[c]), 0.0f, 1.0f);
      }
    }
  }
}

}  // namespace

void ColourPlanes::resize(int w, int h) {
  width = w;
  height = h;
  rgb.assign(static_cast<std::size_t>(w) * h * 3, 0.0f);
}

ForegroundEstimate EstimateForeground(const ColourPlanes& image, const std::vector<float>& alpha) {
  const int width = image.width;
  const int height = image.height;
  ForegroundEstimate estimate;
  if (width <= 0 || height <= 0) return estimate;
  // Level 0 is one pixel of the mean colour; the last level is the frame.
  std::vector<float> f(3, 0.0f);
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  for (std::size_t p = 0; p < pixels; ++p) {
    for (int c = 0; c < 3; ++c) f[c] += image.rgb[p * 3 + c];
  }
  for (float& mean : f) mean /= static_cast<float>(pixels);
  // Both estimates start from the same mean, and the sweeps pull them apart.
  std::vector<float> b = f;
  int w = 1;
  int h = 1;
  // A 1920 x 1080 frame takes 11 levels, as log2 of 1920 is about 10.9. A single pixel takes none
  // and returns its own colour for both.
  const int levels = static_cast<int>(std::ceil(std::log2(std::max(width, height))));
  for (int level = 1; level <= levels; ++level) {
    const double fraction = static_cast<double>(level) / levels;
    // Each side grows geometrically on its own: 1920 to the power 1/11 rounds to 2. At the last
    // level the fraction is 1, which gives the exact frame size.
    const int next_w = static_cast<int>(std::lround(std::pow(width, fraction)));
    const int next_h = static_cast<int>(std::lround(std::pow(height, fraction)));
    f = Nearest<3>(f, w, h, next_w, next_h);
    b = Nearest<3>(b, w, h, next_w, next_h);
    w = next_w;
    h = next_h;
    // Sampling comes from the full frame each time, so no error builds up between levels.
    const std::vector<float> level_image = Nearest<3>(image.rgb, width, height, w, h);
    const std::vector<float> level_alpha = Nearest<1>(alpha, width, height, w, h);
    // The shorter side decides, so a long narrow level still gets the many iterations.
    const int iterations = std::min(w, h) <= kSmallSize ? kSmallIterations : kLargeIterations;
    for (int i = 0; i < iterations; ++i) Sweep(level_image, level_alpha, w, h, f, b);
  }
  estimate.foreground = {width, height, std::move(f)};
  estimate.background = {width, height, std::move(b)};
  return estimate;
}
