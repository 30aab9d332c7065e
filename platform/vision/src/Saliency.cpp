#include <opencv2/imgproc.hpp>
#include <opencv2/saliency.hpp>

#include "FrameImage.h"
#include "vision/VNRequest.h"

namespace {

constexpr int kHeatMapSize = 68;
// The spectral residual works on a small image; this is the size its authors use.
constexpr int kAnalysisSize = 64;

}  // namespace

std::vector<VNPixelBufferObservationRef> VNGenerateObjectnessBasedSaliencyImageRequest::perform(
    const CVPixelBufferRef& frame, NSErrorRef* error) const {
  std::optional<cv::Mat> image = vision_detail::frameAsBGRA(frame, {kAnalysisSize, kAnalysisSize});
  if (!image) {
    NSErrorAssign(error, NSError::errorWithDomain(VNErrorDomain, VNErrorInvalidFormat,
                                                  "unsupported pixel format of the frame"));
    return {};
  }
  cv::Mat grey;
  cv::cvtColor(*image, grey, cv::COLOR_BGRA2GRAY);
  auto method = cv::saliency::StaticSaliencySpectralResidual::create();
  method->setImageWidth(kAnalysisSize);
  method->setImageHeight(kAnalysisSize);
  cv::Mat saliency;
  if (!method->computeSaliency(grey, saliency)) {
    NSErrorAssign(error, NSError::errorWithDomain(VNErrorDomain, VNErrorInternalError, "saliency failed"));
    return {};
  }
  cv::Mat heat;
  cv::resize(saliency, heat, {kHeatMapSize, kHeatMapSize}, 0, 0, cv::INTER_LINEAR);
  cv::normalize(heat, heat, 0.0, 1.0, cv::NORM_MINMAX, CV_32F);
  return {std::make_shared<VNSaliencyImageObservation>(
      vision_detail::greyPixelBuffer(heat, kCVPixelFormatType_OneComponent32Float))};
}
