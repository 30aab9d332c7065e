// Object-level saliency of a small image: what is cut off from the frame's edges by strong
// colour barriers, filled in by the colours found there.
#pragma once

#include <opencv2/core.hpp>

namespace vision_detail {

// A float map (0..1) of the size of `bgr` (8-bit B, G, R): high on the salient object(s),
// filled; low on the background; all 0 for a featureless image.
cv::Mat objectSaliency(const cv::Mat& bgr);

}  // namespace vision_detail
