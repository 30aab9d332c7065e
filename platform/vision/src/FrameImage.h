// A frame pixel buffer as an 8-bit B, G, R, A image of a given size.
#pragma once

#include <opencv2/core.hpp>
#include <optional>

#include "corevideo/CVPixelBuffer.h"

namespace vision_detail {

// The frame scaled to `size` (area averaging), or nothing for a format it cannot read.
std::optional<cv::Mat> frameAsBGRA(const CVPixelBufferRef& frame, cv::Size size);

// A new pixel buffer of `format` (OneComponent8 or OneComponent32Float) holding `grey`, a float
// image in 0..1.
CVPixelBufferRef greyPixelBuffer(const cv::Mat& grey, OSType format);

}  // namespace vision_detail
