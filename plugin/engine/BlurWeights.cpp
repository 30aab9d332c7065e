#include "engine/BlurWeights.h"

#include <cmath>

std::vector<float> gaussianBlurWeights(int radius) {
  const int r = radius > 0 ? radius : 0;
  // sigma and q are computed in double and each rounded to float; the rest is float arithmetic.
  const auto sigma = static_cast<float>(r / 3.0);
  const auto q = static_cast<float>(2.0 * static_cast<double>(sigma) * static_cast<double>(sigma));
  const float n = sigma * std::sqrt(6.2831855f);
  std::vector<float> weights(2 * static_cast<std::size_t>(r) + 1);
  float sum = 0.0f;
  for (int i = -r; i <= r; ++i) {
    const float w = (q == 0.0f || n == 0.0f) ? 1.0f : std::exp(-static_cast<float>(i * i) / q) / n;
    weights[static_cast<std::size_t>(i + r)] = w;
    sum += w;
  }
  for (float& w : weights) w /= sum;
  return weights;
}
