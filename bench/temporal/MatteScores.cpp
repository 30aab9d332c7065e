/*
 * Sums the per-frame errors of a clip and averages them at the end; Mean then weighs each clip
 * equally, whatever its length.
 */
#include "MatteScores.h"

#include <cmath>
#include <stdexcept>

namespace temporal_eval {

MatteScores Score(const std::vector<cv::Mat>& mattes, const std::vector<cv::Mat>& truth) {
  if (mattes.size() != truth.size() || mattes.size() < 2) throw std::runtime_error("mattes and truth do not pair up");
  MatteScores scores;
  for (std::size_t t = 0; t < mattes.size(); ++t) {
    const cv::Mat error = mattes[t] - truth[t];
    scores.mad += cv::mean(cv::abs(error))[0];
    scores.mse += cv::mean(error.mul(error))[0];
    if (t > 0) {
      // Compares movement, not level: a matte going from 0.5 to 0.7 while the truth goes from 0.4
      // to 0.6 adds nothing here.
      const cv::Mat change = (mattes[t] - mattes[t - 1]) - (truth[t] - truth[t - 1]);
      scores.dtssd += std::sqrt(cv::mean(change.mul(change))[0]);
    }
  }
  const double frames = double(mattes.size());
  // N frames have N - 1 changes; the check for two frames keeps this divisor above zero.
  return {scores.mad / frames, scores.mse / frames, scores.dtssd / (frames - 1)};
}

MatteScores Mean(const std::vector<MatteScores>& scores) {
  MatteScores mean;
  for (const MatteScores& s : scores) {
    mean.mad += s.mad / double(scores.size());
    mean.mse += s.mse / double(scores.size());
    mean.dtssd += s.dtssd / double(scores.size());
  }
  return mean;
}

}  // namespace temporal_eval
