/*
 * Makes a saliency heat map: the frame is shrunk, stripped of alpha and analysed by
 * objectSaliency(), and the map is resized to a fixed square. A frame that cannot be read gives an
 * error and no observations.
 */
#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "FrameImage.h"
#include "ObjectSaliency.h"
#include "vision/VNRequest.h"

namespace {

constexpr int kHeatMapSize = 68;
// The frame is analysed at this size on its long side, keeping its aspect (never enlarged).
constexpr int kAnalysisLongSide = 150;

cv::Size analysisSize(const CVPixelBufferRef& frame) {
  const double width = double(CVPixelBufferGetWidth(frame));
  const double height = double(CVPixelBufferGetHeight(frame));
  // For 1920 x 1080 the scale is 150 / 1920, giving 150 x 84; 100 x 50 stays as it is. The 1.0 in
  // the inner max prevents division by zero.
  const double scale = std::min(1.0, kAnalysisLongSide / std::max({width, height, 1.0}));
  return {std::max(1, int(std::lround(width * scale))), std::max(1, int(std::lround(height * scale)))};
}

}  // namespace

std::vector<VNPixelBufferObservationRef> VNGenerateObjectnessBasedSaliencyImageRequest::perform(
    const CVPixelBufferRef& frame, NSErrorRef* error) const {
  std::optional<cv::Mat> image = vision_detail::frameAsBGRA(frame, analysisSize(frame));
  if (!image) {
    NSErrorAssign(
        error, NSError::errorWithDomain(VNErrorDomain, VNErrorInvalidFormat, "unsupported pixel format of the frame"));
    return {};
  }
  cv::Mat bgr;
  cv::cvtColor(*image, bgr, cv::COLOR_BGRA2BGR);
  cv::Mat heat;
  cv::resize(vision_detail::objectSaliency(bgr), heat, {kHeatMapSize, kHeatMapSize}, 0, 0, cv::INTER_AREA);
  // Area averaging can flatten the peaks, so the map is stretched to 0..1 again.
  cv::normalize(heat, heat, 0.0, 1.0, cv::NORM_MINMAX, CV_32F);
  return {std::make_shared<VNSaliencyImageObservation>(
      vision_detail::greyPixelBuffer(heat, kCVPixelFormatType_OneComponent32Float))};
}
