#include "ObjectSaliency.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <opencv2/imgproc.hpp>

namespace vision_detail {
namespace {

// Gaussian blur (sigma in pixels) of the colours before their barrier distance, and of the
// colour models' likelihood: both keep slight changes of the frame's colours from flipping
// regions between object and background.
constexpr double kColourBlur = 1.0;
constexpr double kLikelihoodBlur = 1.5;
// Raster scans of the barrier distance: forward, backward, forward.
constexpr int kBarrierPasses = 3;
// Weight of a pixel in a corner relative to one in the centre.
constexpr float kCornerWeight = 0.5f;
// Steepness of the sigmoid that stretches a map around its Otsu threshold.
constexpr double kStretchGain = 15.0;
// Histogram bins per colour channel of the object and background colour models.
constexpr int kColourBins = 16;
// Share of the colour models' likelihood in the final map.
constexpr float kColourShare = 0.3f;

// Minimum barrier distance of every pixel of `channel` (CV_32F) from the top row and the left
// and right columns: over the paths to them, the least difference between the highest and the
// lowest value met. The bottom row is no seed, since subjects are often cut by the bottom of
// the frame; ground there meets the side edges too. Approximated by alternating raster scans.
cv::Mat barrierDistance(const cv::Mat& channel) {
  const int rows = channel.rows;
  const int cols = channel.cols;
  cv::Mat high = channel.clone();
  cv::Mat low = channel.clone();
  cv::Mat distance(channel.size(), CV_32F, cv::Scalar(std::numeric_limits<float>::max()));
  distance.row(0).setTo(0);
  distance.col(0).setTo(0);
  distance.col(cols - 1).setTo(0);
  const auto relax = [&](int y, int x, int fromY, int fromX) {
    const float value = channel.at<float>(y, x);
    const float h = std::max(high.at<float>(fromY, fromX), value);
    const float l = std::min(low.at<float>(fromY, fromX), value);
    if (h - l < distance.at<float>(y, x)) {
      distance.at<float>(y, x) = h - l;
      high.at<float>(y, x) = h;
      low.at<float>(y, x) = l;
    }
  };
  for (int pass = 0; pass < kBarrierPasses; ++pass) {
    if (pass % 2 == 0) {
      for (int y = 1; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
          if (x > 0) relax(y, x, y, x - 1);
          relax(y, x, y - 1, x);
        }
      }
    } else {
      for (int y = rows - 1; y > 0; --y) {
        for (int x = cols - 1; x >= 0; --x) {
          if (x + 1 < cols) relax(y, x, y, x + 1);
          if (y + 1 < rows) relax(y, x, y + 1, x);
        }
      }
    }
  }
  return distance;
}

// Sum over the L*, a*, b* channels (slightly blurred) of their barrier distances.
cv::Mat colourBarrierDistance(const cv::Mat& bgr) {
  cv::Mat lab;
  bgr.convertTo(lab, CV_32FC3, 1 / 255.0);
  cv::cvtColor(lab, lab, cv::COLOR_BGR2Lab);
  cv::GaussianBlur(lab, lab, {0, 0}, kColourBlur);
  std::vector<cv::Mat> channels;
  cv::split(lab, channels);
  cv::Mat sum = cv::Mat::zeros(bgr.size(), CV_32F);
  for (const cv::Mat& channel : channels) sum += barrierDistance(channel);
  return sum;
}

// A mild preference for the middle of the frame: 1 in the centre, kCornerWeight in the corners.
void weightTowardsCentre(cv::Mat& map) {
  const float farthest = std::sqrt(0.5f);
  for (int y = 0; y < map.rows; ++y) {
    const float dy = (float(y) + 0.5f) / float(map.rows) - 0.5f;
    auto* row = map.ptr<float>(y);
    for (int x = 0; x < map.cols; ++x) {
      const float dx = (float(x) + 0.5f) / float(map.cols) - 0.5f;
      row[x] *= 1.0f - (1.0f - kCornerWeight) * std::hypot(dx, dy) / farthest;
    }
  }
}

// Specks and pinholes of one pixel removed.
void smooth(cv::Mat& map) {
  const cv::Mat disc = cv::getStructuringElement(cv::MORPH_ELLIPSE, {3, 3});
  cv::morphologyEx(map, map, cv::MORPH_OPEN, disc);
  cv::morphologyEx(map, map, cv::MORPH_CLOSE, disc);
}

// The map scaled to 0..1 and pushed apart around its Otsu threshold, which lands near 0.5.
cv::Mat stretched(const cv::Mat& map) {
  cv::Mat unit;
  cv::normalize(map, unit, 0.0, 1.0, cv::NORM_MINMAX, CV_32F);
  cv::Mat bytes;
  unit.convertTo(bytes, CV_8U, 255.0);
  const double threshold = cv::threshold(bytes, bytes, 0, 255, cv::THRESH_OTSU) / 255.0;
  cv::Mat falloff;
  cv::exp(-kStretchGain * (unit - threshold), falloff);
  cv::Mat result = 1.0 / (1.0 + falloff);
  cv::normalize(result, result, 0.0, 1.0, cv::NORM_MINMAX);
  return result;
}

// For each pixel, how much more likely its colour is on the object (map >= 0.5) than on the
// background, 0..1, from colour histograms of both; blurred.
cv::Mat objectColourLikelihood(const cv::Mat& bgr, const cv::Mat& map) {
  const int channels[] = {0, 1, 2};
  const int bins[] = {kColourBins, kColourBins, kColourBins};
  const float range[] = {0, 256};
  const float* ranges[] = {range, range, range};
  cv::Mat object, background;
  cv::calcHist(&bgr, 1, channels, map >= 0.5, object, 3, bins, ranges);
  cv::calcHist(&bgr, 1, channels, map < 0.5, background, 3, bins, ranges);
  object /= std::max(1.0, cv::sum(object)[0]);
  background /= std::max(1.0, cv::sum(background)[0]);
  const cv::Mat ratio = object / (object + background + 1e-3);
  cv::Mat likelihood;
  cv::calcBackProject(&bgr, 1, channels, ratio, likelihood, ranges, 255.0);
  likelihood.convertTo(likelihood, CV_32F, 1 / 255.0);
  cv::GaussianBlur(likelihood, likelihood, {0, 0}, kLikelihoodBlur);
  return likelihood;
}

}  // namespace

cv::Mat objectSaliency(const cv::Mat& bgr) {
  cv::Mat map = colourBarrierDistance(bgr);
  weightTowardsCentre(map);
  smooth(map);
  map = stretched(map);
  map = stretched((1.0f - kColourShare) * map + kColourShare * objectColourLikelihood(bgr, map));
  return map;
}

}  // namespace vision_detail
