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

// Each writes an input's tensor into `tensor`, reusing its memory when it already has the shape.
// The [1, C, H, W] float tensor of an image input (32BGRA or 32RGBA of the described size).
void imageToTensor(const CVPixelBufferRef& image, const MLFeatureDescription& description, const ImageMapping& mapping,
                   cv::Mat& tensor);
// The tensor of a multi-array input of the described shape.
void multiArrayToTensor(const MLMultiArrayRef& array, const MLFeatureDescription& description, cv::Mat& tensor);
// A zero tensor of the described shape (an absent optional input).
void zeroTensor(const MLFeatureDescription& description, cv::Mat& tensor);

// Tensor shape an input or output must have.
std::vector<int> tensorShape(const MLFeatureDescription& description, const ImageMapping* mapping);

// Writes an image output's tensor as `tensor * scale + bias` into the described pixel format, at
// `base` (rows of `bytesPerRow` bytes).
void writeImage(const cv::Mat& tensor, const MLFeatureDescription& description, const ImageMapping& mapping, void* base,
                std::size_t bytesPerRow);

}  // namespace coreml_detail
