/*
 * Finds people in a frame with a Core ML network. perform() checks the requested output format,
 * segment() runs the network on a scaled copy of the frame, and the float mask is then converted
 * to that format. A failure at any of the checked steps sets the error and yields no observations.
 */
#include <opencv2/core.hpp>

#include "FrameImage.h"
#include "NetworkFolder.h"
#include "coreml/MLModel.h"
#include "vision/VNRequest.h"

namespace {

// Side of both the network's input and its mask. The frame's aspect is not kept: 1920 x 1080
// shrinks 7.5 times across and about 4.2 times down, and the mask has the same distortion.
constexpr int kNetworkSize = 256;
// These must equal the feature names inside the model.
constexpr const char* kInput = "input_1";
constexpr const char* kOutput = "mask";

NSErrorRef visionError(VNErrorCode code, const std::string& text) {
  return NSError::errorWithDomain(VNErrorDomain, code, text);
}

// The mask of the frame from the selfie-segmentation network, 256 x 256 floats in 0..1.
std::optional<cv::Mat> segment(const CVPixelBufferRef& frame, NSErrorRef* error) {
  NSErrorRef modelError;
  // Loads after the first are served from Core ML's cache of prepared networks.
  MLModelRef model = MLModel::modelWithContentsOfURL(
      NSURL::fileURLWithPath(vision_detail::networkPath("person_segmentation.mlmodelc")),
      std::make_shared<MLModelConfiguration>(), &modelError);
  if (!model) {
    NSErrorAssign(
        error, visionError(VNErrorInternalError, "person segmentation network: " + modelError->localizedDescription()));
    return std::nullopt;
  }
  std::optional<cv::Mat> image = vision_detail::frameAsBGRA(frame, {kNetworkSize, kNetworkSize});
  if (!image) {
    NSErrorAssign(error, visionError(VNErrorInvalidFormat, "unsupported pixel format of the frame"));
    return std::nullopt;
  }
  CVPixelBufferRef input;
  // The pixel buffer wraps the image's memory without copying it, so `image` must stay alive until
  // the prediction is done.
  CVPixelBufferCreateWithBytes(kCFAllocatorDefault, kNetworkSize, kNetworkSize, kCVPixelFormatType_32BGRA, image->data,
                               image->step, nullptr, nullptr, nullptr, &input);
  auto features = std::make_shared<MLDictionaryFeatureProvider>(
      std::map<std::string, MLFeatureValueRef>{{kInput, MLFeatureValue::featureValueWithPixelBuffer(input)}});
  MLFeatureProviderRef output = model->predictionFromFeatures(*features, &modelError);
  if (!output) {
    NSErrorAssign(error, visionError(VNErrorInternalError, modelError->localizedDescription()));
    return std::nullopt;
  }
  const CVPixelBufferRef& mask = output->featureValueForName(kOutput)->imageBufferValue();
  CVPixelBufferLockBaseAddress(mask, kCVPixelBufferLock_ReadOnly);
  // The inner Mat is only a view of the mask, valid while the buffer is locked, so clone() copies
  // it before the unlock. The row pitch is passed because rows may be padded.
  cv::Mat result =
      cv::Mat(kNetworkSize, kNetworkSize, CV_32F, CVPixelBufferGetBaseAddress(mask), CVPixelBufferGetBytesPerRow(mask))
          .clone();
  CVPixelBufferUnlockBaseAddress(mask, kCVPixelBufferLock_ReadOnly);
  return result;
}

}  // namespace

std::vector<VNPixelBufferObservationRef> VNGeneratePersonSegmentationRequest::perform(const CVPixelBufferRef& frame,
                                                                                      NSErrorRef* error) const {
  // Checked first, so that a bad option does not cost a model load and a prediction.
  if (outputPixelFormat_ != kCVPixelFormatType_OneComponent8 &&
      outputPixelFormat_ != kCVPixelFormatType_OneComponent32Float) {
    NSErrorAssign(error, visionError(VNErrorInvalidOption, "unsupported output pixel format"));
    return {};
  }
  std::optional<cv::Mat> mask = segment(frame, error);
  if (!mask) return {};
  return {std::make_shared<VNPixelBufferObservation>(vision_detail::greyPixelBuffer(*mask, outputPixelFormat_))};
}
