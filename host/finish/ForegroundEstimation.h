// The colours of the subject and of what is behind it where the matte is soft, from the frame and
// its matte alone: I = a F + (1 - a) B solved for F and B, smoothly in space, by the multi-level
// method of Germer, Uelwer, Conrad and Harmeling, "Fast Multi-Level Foreground Estimation"
// (ICPR 2020). Coarse levels spread colours far into the soft parts, finer levels refine them.
// The same schedule and kernels as the effect's control (foreground_schedule.h), run here on the
// values given, which the host gives in linear light.
#pragma once

#include <vector>

namespace qm {

struct ColourPlanes {
  int width = 0;
  int height = 0;
  std::vector<float> rgb;  // width * height * 3, 0..1

  void Resize(int w, int h);
};

struct ForegroundEstimate {
  ColourPlanes foreground;
  ColourPlanes background;
};

// `image` and `alpha` (width * height, 0..1) of the same size. Deterministic: the same inputs give
// the same result on every run.
ForegroundEstimate EstimateForeground(const ColourPlanes& image, const std::vector<float>& alpha);

}  // namespace qm
