#include "FeatureConversion.h"

#include <cstring>
#include <opencv2/imgproc.hpp>

namespace coreml_detail {
namespace {

int channelCount(const ImageMapping& mapping) { return mapping.channels == "L" ? 1 : 3; }

// Planes of a [1, C, H, W] tensor as H x W matrices sharing its data.
std::vector<cv::Mat> planes(const cv::Mat& tensor) {
  std::vector<cv::Mat> result;
  const int h = tensor.size[2];
  const int w = tensor.size[3];
  for (int c = 0; c < tensor.size[1]; ++c) {
    result.emplace_back(h, w, CV_32F, const_cast<float*>(tensor.ptr<float>(0, c)));
  }
  return result;
}

// Locks a pixel buffer's base address for the lifetime of the guard.
class BaseAddressLock {
 public:
  BaseAddressLock(const CVPixelBufferRef& buffer, CVPixelBufferLockFlags flags) : buffer_(buffer), flags_(flags) {
    CVPixelBufferLockBaseAddress(buffer_, flags_);
  }
  ~BaseAddressLock() { CVPixelBufferUnlockBaseAddress(buffer_, flags_); }
  BaseAddressLock(const BaseAddressLock&) = delete;
  BaseAddressLock& operator=(const BaseAddressLock&) = delete;

  cv::Mat mat(int type) const {
    return cv::Mat(int(CVPixelBufferGetHeight(buffer_)), int(CVPixelBufferGetWidth(buffer_)), type,
                   CVPixelBufferGetBaseAddress(buffer_), CVPixelBufferGetBytesPerRow(buffer_));
  }

 private:
  const CVPixelBufferRef& buffer_;
  CVPixelBufferLockFlags flags_;
};

}  // namespace

std::vector<int> tensorShape(const MLFeatureDescription& description, const ImageMapping* mapping) {
  if (description.type == MLFeatureType::Image) {
    return {1, channelCount(*mapping), int(description.imageConstraint.pixelsHigh),
            int(description.imageConstraint.pixelsWide)};
  }
  const auto& shape = description.multiArrayConstraint.shape;
  return std::vector<int>(shape.begin(), shape.end());
}

cv::Mat imageToTensor(const CVPixelBufferRef& image, const MLFeatureDescription& description,
                      const ImageMapping& mapping) {
  const OSType format = CVPixelBufferGetPixelFormatType(image);
  if (format != kCVPixelFormatType_32BGRA && format != kCVPixelFormatType_32RGBA) {
    throw FeatureError("image feature \"" + description.name + "\" must be 32BGRA or 32RGBA");
  }
  if (long(CVPixelBufferGetWidth(image)) != description.imageConstraint.pixelsWide ||
      long(CVPixelBufferGetHeight(image)) != description.imageConstraint.pixelsHigh) {
    throw FeatureError("image feature \"" + description.name + "\" must be " +
                       std::to_string(description.imageConstraint.pixelsWide) + " x " +
                       std::to_string(description.imageConstraint.pixelsHigh));
  }
  cv::Mat tensor(tensorShape(description, &mapping), CV_32F);
  std::vector<cv::Mat> out = planes(tensor);
  cv::Mat pixels;
  {
    BaseAddressLock lock(image, kCVPixelBufferLock_ReadOnly);
    // Byte order of the buffer is B, G, R, A or R, G, B, A; pick the planes the network wants.
    const bool bgra = format == kCVPixelFormatType_32BGRA;
    const int red = bgra ? 2 : 0;
    const int blue = bgra ? 0 : 2;
    const int order[3] = {mapping.channels == "RGB" ? red : blue, 1, mapping.channels == "RGB" ? blue : red};
    std::vector<cv::Mat> bytes(3);
    for (auto& b : bytes) b.create(int(description.imageConstraint.pixelsHigh), int(description.imageConstraint.pixelsWide), CV_8U);
    const int fromTo[6] = {order[0], 0, order[1], 1, order[2], 2};
    cv::Mat source = lock.mat(CV_8UC4);
    cv::mixChannels(&source, 1, bytes.data(), 3, fromTo, 3);
    for (int c = 0; c < 3; ++c) bytes[c].convertTo(out[c], CV_32F, double(mapping.scale), double(mapping.bias));
  }
  return tensor;
}

cv::Mat multiArrayToTensor(const MLMultiArrayRef& array, const MLFeatureDescription& description) {
  if (array->shape() != description.multiArrayConstraint.shape) {
    throw FeatureError("multi-array feature \"" + description.name + "\" has the wrong shape");
  }
  cv::Mat tensor(tensorShape(description, nullptr), CV_32F);
  std::memcpy(tensor.ptr<float>(), array->dataPointer(), array->count() * sizeof(float));
  return tensor;
}

cv::Mat zeroTensor(const MLFeatureDescription& description) {
  return cv::Mat(tensorShape(description, nullptr), CV_32F, cv::Scalar(0));
}

MLFeatureValueRef tensorToImage(const cv::Mat& tensor, const MLFeatureDescription& description,
                                const ImageMapping& mapping) {
  const auto& constraint = description.imageConstraint;
  CVPixelBufferRef buffer;
  if (CVPixelBufferCreate(kCFAllocatorDefault, std::size_t(constraint.pixelsWide), std::size_t(constraint.pixelsHigh),
                          constraint.pixelFormatType, nullptr, &buffer) != kCVReturnSuccess) {
    throw FeatureError("no memory for image feature \"" + description.name + "\"");
  }
  std::vector<cv::Mat> in = planes(tensor);
  BaseAddressLock lock(buffer, 0);
  switch (constraint.pixelFormatType) {
    case kCVPixelFormatType_OneComponent32Float: {
      cv::Mat out = lock.mat(CV_32F);
      in[0].convertTo(out, CV_32F, double(mapping.scale), double(mapping.bias));
      break;
    }
    case kCVPixelFormatType_OneComponent8: {
      cv::Mat out = lock.mat(CV_8U);
      in[0].convertTo(out, CV_8U, double(mapping.scale), double(mapping.bias));
      break;
    }
    default: {  // 32BGRA or 32RGBA from three planes
      const bool bgra = constraint.pixelFormatType == kCVPixelFormatType_32BGRA;
      const bool rgbTensor = mapping.channels == "RGB";
      std::vector<cv::Mat> bytes(4);
      for (int c = 0; c < 3; ++c) in[c].convertTo(bytes[c], CV_8U, double(mapping.scale), double(mapping.bias));
      bytes[3] = cv::Mat(bytes[0].size(), CV_8U, cv::Scalar(255));
      // Tensor planes 0 and 2 are red and blue for an RGB tensor.
      if (bgra == rgbTensor) std::swap(bytes[0], bytes[2]);
      cv::Mat out = lock.mat(CV_8UC4);
      cv::merge(bytes, out);
      break;
    }
  }
  return MLFeatureValue::featureValueWithPixelBuffer(std::move(buffer));
}

MLFeatureValueRef tensorToMultiArray(const cv::Mat& tensor) {
  std::vector<long> shape(tensor.size.p, tensor.size.p + tensor.dims);
  auto array = std::make_shared<MLMultiArray>(shape, MLMultiArrayDataType::Float32);
  std::memcpy(array->dataPointer(), tensor.ptr<float>(), array->count() * sizeof(float));
  return MLFeatureValue::featureValueWithMultiArray(std::move(array));
}

}  // namespace coreml_detail
