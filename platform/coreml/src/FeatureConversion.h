// Feature values to network tensors and back.
#pragma once

#include <opencv2/core.hpp>
#include <string>

#include "CompiledModelFolder.h"
#include "coreml/MLFeatureValue.h"
#include "coreml/MLModelDescription.h"

namespace coreml_detail {

// A conversion that cannot be made; the message says why.
struct FeatureError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The [1, C, H, W] float tensor of an image input (32BGRA or 32RGBA of the described size).
cv::Mat imageToTensor(const CVPixelBufferRef& image, const MLFeatureDescription& description,
                      const ImageMapping& mapping);
// The tensor of a multi-array input of the described shape.
cv::Mat multiArrayToTensor(const MLMultiArrayRef& array, const MLFeatureDescription& description);
// A zero tensor of the described shape (an absent optional input).
cv::Mat zeroTensor(const MLFeatureDescription& description);

// Tensor shape an input or output must have.
std::vector<int> tensorShape(const MLFeatureDescription& description, const ImageMapping* mapping);

MLFeatureValueRef tensorToImage(const cv::Mat& tensor, const MLFeatureDescription& description,
                                const ImageMapping& mapping);
MLFeatureValueRef tensorToMultiArray(const cv::Mat& tensor);

}  // namespace coreml_detail
