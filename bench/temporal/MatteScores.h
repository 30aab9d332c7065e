// How a clip's mattes compare with the true alpha, the way video matting is measured.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

namespace temporal_eval {

struct MatteScores {
  double mad = 0;    // mean absolute difference
  double mse = 0;    // mean squared difference
  double dtssd = 0;  // temporal error: per frame sqrt(mean(((p_t - p_t-1) - (g_t - g_t-1))^2)), averaged
};

// Mattes and alphas: float, 0..1, one per frame, all of one size.
MatteScores Score(const std::vector<cv::Mat>& mattes, const std::vector<cv::Mat>& truth);

// The mean of each score over several clips.
MatteScores Mean(const std::vector<MatteScores>& scores);

}  // namespace temporal_eval
