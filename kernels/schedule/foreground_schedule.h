// The schedule of multi-level foreground estimation (Germer, Uelwer, Conrad and Harmeling, "Fast
// Multi-Level Foreground Estimation", ICPR 2020), whoever runs its kernels (foreground.cpp): F
// and B start as the frame's mean colour; each level, from one texel to the frame in doubling
// steps, resamples them to its size, samples the frame and the matte there and relaxes F and B by
// red-black sweeps, many on the small levels, which carry colours far, and few on the large ones,
// which only refine.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace qmk {

// Levels whose smaller side is at most this many texels get the many sweeps (the paper's settings).
inline constexpr int kForegroundSmallSize = 32;
inline constexpr int kForegroundSmallSweeps = 10;
inline constexpr int kForegroundLargeSweeps = 2;

// Runs the estimate of a width x height frame on `run`, which offers:
//   Texture texture(int w, int h)          an RGBA32Float texture, or a null one when it cannot
//   void mean(f, b)                        foregroundMean into the 1 x 1 F and B
//   void level(image, w, h)                foregroundLevel of the frame and matte into `image`
//   void resample(to, from, w, h)          foregroundResample
//   void sweep(f, b, image, parity, w, h)  foregroundSweep of one parity
// Returns F and B at the frame's size, or null ones when a texture could not be made.
template <typename Run>
auto estimateForeground(Run& run, int width, int height) {
  using Texture = decltype(run.texture(1, 1));
  Texture f = run.texture(1, 1);
  Texture b = run.texture(1, 1);
  if (!f || !b) return std::pair<Texture, Texture>{};
  run.mean(f, b);
  // Level l of L is width^(l/L) x height^(l/L).
  const int levels = static_cast<int>(std::ceil(std::log2(std::max(width, height))));
  for (int level = 1; level <= levels; ++level) {
    const double fraction = static_cast<double>(level) / levels;
    const int w = static_cast<int>(std::lround(std::pow(width, fraction)));
    const int h = static_cast<int>(std::lround(std::pow(height, fraction)));
    const Texture image = run.texture(w, h);
    const Texture nextF = run.texture(w, h);
    const Texture nextB = run.texture(w, h);
    if (!image || !nextF || !nextB) return std::pair<Texture, Texture>{};
    run.level(image, w, h);
    run.resample(nextF, f, w, h);
    run.resample(nextB, b, w, h);
    f = nextF;
    b = nextB;
    const int sweeps = std::min(w, h) <= kForegroundSmallSize ? kForegroundSmallSweeps : kForegroundLargeSweeps;
    for (int i = 0; i < sweeps; ++i) {
      for (const int32_t parity : {0, 1}) run.sweep(f, b, image, parity, w, h);
    }
  }
  return std::pair<Texture, Texture>{f, b};
}

}  // namespace qmk
