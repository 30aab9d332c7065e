// Helpers of the model tests: portraits and their reference mattes, pixel buffers, the
// letterbox into the matting model's 1920 x 1080 input, and agreement figures.
#pragma once

#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "corevideo/CVPixelBuffer.h"

namespace models_test {

std::vector<std::string> portraitNames();
cv::Mat readPortrait(const std::string& name);        // 8-bit BGR
cv::Mat readReferenceMatte(const std::string& name);  // float 0..1

// An allocated 32BGRA (or 32RGBA) pixel buffer holding a BGR image.
CVPixelBufferRef pixelBufferFromBGR(const cv::Mat& bgr, OSType format = kCVPixelFormatType_32BGRA);
// A one-component (8-bit or float) buffer as float 0..1.
cv::Mat greyFromPixelBuffer(const CVPixelBufferRef& buffer);

// The frame scaled by s = min(1920 / W, 1080 / H) into the bottom-left corner of a black
// 1920 x 1080 image (bottom-left is the origin of the plug-in's image coordinates).
struct Letterbox {
  cv::Mat image;
  double scale = 1.0;
  cv::Size frame;
};
Letterbox letterbox(const cv::Mat& bgr);
// The part of a 1920 x 1080 matte that belongs to the frame, back at the frame's size.
cv::Mat cutBack(const cv::Mat& matte, const Letterbox& box);

struct Agreement {
  double meanAbsoluteDifference = 0;
  double iouAtHalf = 0;
};
Agreement agreement(const cv::Mat& matte, const cv::Mat& reference);

}  // namespace models_test
