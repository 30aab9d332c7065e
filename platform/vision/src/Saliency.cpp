#include <opencv2/imgproc.hpp>
#include <opencv2/saliency.hpp>

#include "FrameImage.h"
#include "vision/VNRequest.h"

namespace {

constexpr int kHeatMapSize = 68;
// The centre-surround differences are taken on an image twice the heat map's size.
constexpr int kAnalysisSize = 2 * kHeatMapSize;

}  // namespace

std::vector<VNPixelBufferObservationRef> VNGenerateObjectnessBasedSaliencyImageRequest::perform(
    const CVPixelBufferRef& frame, NSErrorRef* error) const {
  std::optional<cv::Mat> image = vision_detail::frameAsBGRA(frame, {kAnalysisSize, kAnalysisSize});
  if (!image) {
    NSErrorAssign(error, NSError::errorWithDomain(VNErrorDomain, VNErrorInvalidFormat,
                                                  "unsupported pixel format of the frame"));
    return {};
  }
  cv::Mat bgr;
  cv::cvtColor(*image, bgr, cv::COLOR_BGRA2BGR);
  cv::Mat saliency;
  if (!cv::saliency::StaticSaliencyFineGrained::create()->computeSaliency(bgr, saliency)) {
    NSErrorAssign(error, NSError::errorWithDomain(VNErrorDomain, VNErrorInternalError, "saliency failed"));
    return {};
  }
  cv::Mat heat;
  cv::resize(saliency, heat, {kHeatMapSize, kHeatMapSize}, 0, 0, cv::INTER_AREA);
  cv::normalize(heat, heat, 0.0, 1.0, cv::NORM_MINMAX, CV_32F);
  return {std::make_shared<VNSaliencyImageObservation>(
      vision_detail::greyPixelBuffer(heat, kCVPixelFormatType_OneComponent32Float))};
}
