/*
 * Copies feature values into float tensors for the network and writes image outputs back as
 * pixels. Both image directions split a tensor into planes that share its memory, then convert
 * separate bands of rows in parallel, so no two bands write the same element. The functions that
 * take a caller's value check it against the description before they touch the tensor, and throw a
 * FeatureError on a mismatch. Since create() keeps the memory of a tensor that already has the
 * shape, each of them must overwrite all its elements.
 */
#include "FeatureConversion.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <cstring>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

namespace coreml_detail {
namespace {

// The description reader lets only "L", "RGB" and "BGR" through, so whatever is not "L" has three
// planes.
int channelCount(const ImageMapping& mapping) { return mapping.channels == "L" ? 1 : 3; }

// Planes of a [1, C, H, W] tensor as H x W matrices sharing its data.
std::vector<cv::Mat> planes(const cv::Mat& tensor) {
  std::vector<cv::Mat> result;
  const int h = tensor.size[2];
  const int w = tensor.size[3];
  for (int c = 0; c < tensor.size[1]; ++c) {
    // The planes serve reading and writing alike, hence the cast. They own no memory, so the
    // tensor must outlive them.
    result.emplace_back(h, w, CV_32F, const_cast<float*>(tensor.ptr<float>(0, c)));
  }
  return result;
}

// Runs body(rows) over bands of `height` rows on the thread pool (TBB, as the engine's other
// parallel loops).
template <typename Body>
void forRowBands(int height, const Body& body) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer cannot follow oneTBB's synchronisation (the library is not instrumented).
  body(cv::Range(0, height));
#else
  // A grain size, not a fixed height: TBB may halve ranges longer than this or leave them whole,
  // so 100 rows can arrive as 50 and 50 or as one band. A body must not depend on where bands
  // begin.
  constexpr int kBandRows = 64;
  tbb::parallel_for(tbb::blocked_range<int>(0, height, kBandRows),
                    [&](const tbb::blocked_range<int>& rows) { body(cv::Range(rows.begin(), rows.end())); });
#endif
}

// Locks a pixel buffer's base address for the lifetime of the guard.
class BaseAddressLock {
 public:
  BaseAddressLock(const CVPixelBufferRef& buffer, CVPixelBufferLockFlags flags) : buffer_(buffer), flags_(flags) {
    CVPixelBufferLockBaseAddress(buffer_, flags_);
  }
  // Core Video expects the unlock to pass the same flags as the lock, so the guard keeps them.
  ~BaseAddressLock() { CVPixelBufferUnlockBaseAddress(buffer_, flags_); }
  // A copy would unlock the buffer a second time.
  BaseAddressLock(const BaseAddressLock&) = delete;
  BaseAddressLock& operator=(const BaseAddressLock&) = delete;

  // Wraps the pixels without copying them. Rows lie bytesPerRow apart, which can be more than the
  // width needs; the matrix is for use only while the guard lives.
  cv::Mat mat(int type) const {
    return cv::Mat(int(CVPixelBufferGetHeight(buffer_)), int(CVPixelBufferGetWidth(buffer_)), type,
                   CVPixelBufferGetBaseAddress(buffer_), CVPixelBufferGetBytesPerRow(buffer_));
  }

 private:
  // A reference, so the caller's handle must outlive the guard.
  const CVPixelBufferRef& buffer_;
  CVPixelBufferLockFlags flags_;
};

}  // namespace

// An image needs its mapping for the channel count; a multi-array ignores it and may pass null. An
// "RGB" image 512 wide and 288 high gives {1, 3, 288, 512}.
std::vector<int> tensorShape(const MLFeatureDescription& description, const ImageMapping* mapping) {
  if (description.type == MLFeatureType::Image) {
    return {1, channelCount(*mapping), int(description.imageConstraint.pixelsHigh),
            int(description.imageConstraint.pixelsWide)};
  }
  const auto& shape = description.multiArrayConstraint.shape;
  return std::vector<int>(shape.begin(), shape.end());
}

void imageToTensor(const CVPixelBufferRef& image, const MLFeatureDescription& description, const ImageMapping& mapping,
                   cv::Mat& tensor) {
  const OSType format = CVPixelBufferGetPixelFormatType(image);
  if (format != kCVPixelFormatType_32BGRA && format != kCVPixelFormatType_32RGBA) {
    throw FeatureError("image feature \"" + description.name + "\" must be 32BGRA or 32RGBA");
  }
  // Nothing here resizes, so the size must match exactly.
  if (long(CVPixelBufferGetWidth(image)) != description.imageConstraint.pixelsWide ||
      long(CVPixelBufferGetHeight(image)) != description.imageConstraint.pixelsHigh) {
    throw FeatureError("image feature \"" + description.name + "\" must be " +
                       std::to_string(description.imageConstraint.pixelsWide) + " x " +
                       std::to_string(description.imageConstraint.pixelsHigh));
  }
  tensor.create(tensorShape(description, &mapping), CV_32F);
  std::vector<cv::Mat> out = planes(tensor);
  BaseAddressLock lock(image, kCVPixelBufferLock_ReadOnly);
  // Byte order of the buffer is B, G, R, A or R, G, B, A; pick the planes the network wants.
  const bool bgra = format == kCVPixelFormatType_32BGRA;
  const int red = bgra ? 2 : 0;
  const int blue = bgra ? 0 : 2;
  // order[c] is the byte of a pixel that feeds plane c. A 32BGRA buffer for an "RGB" network gives
  // {2, 1, 0}, a 32RGBA one {0, 1, 2}. Byte 3, the alpha, is left out.
  const int order[3] = {mapping.channels == "RGB" ? red : blue, 1, mapping.channels == "RGB" ? blue : red};
  const cv::Mat source = lock.mat(CV_8UC4);
  forRowBands(source.rows, [&](const cv::Range& rows) {
    const cv::Mat band = source.rowRange(rows);
    for (int c = 0; c < 3; ++c) {
      cv::Mat bytes(band.size(), CV_8U);
      const int fromTo[2] = {order[c], 0};
      cv::mixChannels(&band, 1, &bytes, 1, fromTo, 1);
      cv::Mat plane = out[c].rowRange(rows);
      // The plane already has the right size and type, so convertTo() writes into the tensor
      // instead of allocating. With scale 0.5 and bias -1, byte 255 becomes 126.5.
      bytes.convertTo(plane, CV_32F, double(mapping.scale), double(mapping.bias));
    }
  });
}

void multiArrayToTensor(const MLMultiArrayRef& array, const MLFeatureDescription& description, cv::Mat& tensor) {
  if (array->shape() != description.multiArrayConstraint.shape) {
    throw FeatureError("multi-array feature \"" + description.name + "\" has the wrong shape");
  }
  tensor.create(tensorShape(description, nullptr), CV_32F);
  // For a deferred array, dataPointer() computes the elements first. The shapes are equal, so
  // count() floats fill the tensor exactly.
  std::memcpy(tensor.ptr<float>(), array->dataPointer(), array->count() * sizeof(float));
}

void zeroTensor(const MLFeatureDescription& description, cv::Mat& tensor) {
  tensor.create(tensorShape(description, nullptr), CV_32F);
  // Reused memory may still hold the values of an earlier prediction.
  tensor.setTo(cv::Scalar(0));
}

void writeImage(const cv::Mat& tensor, const MLFeatureDescription& description, const ImageMapping& mapping, void* base,
                std::size_t bytesPerRow) {
  const auto& constraint = description.imageConstraint;
  const std::vector<cv::Mat> in = planes(tensor);
  const OSType format = constraint.pixelFormatType;
  // A header over the caller's memory: const covers the header only, and the bands taken from it
  // write through to base.
  const cv::Mat out(int(constraint.pixelsHigh), int(constraint.pixelsWide),
                    format == kCVPixelFormatType_OneComponent32Float ? CV_32F
                    : format == kCVPixelFormatType_OneComponent8     ? CV_8U
                                                                     : CV_8UC4,
                    base, bytesPerRow);
  forRowBands(out.rows, [&](const cv::Range& rows) {
    cv::Mat band = out.rowRange(rows);
    if (format == kCVPixelFormatType_OneComponent32Float || format == kCVPixelFormatType_OneComponent8) {
      // For 8-bit output convertTo() rounds and clamps to 0..255, so 1.2 with scale 255 and bias 0
      // gives 255, not 306. Float output is not clamped.
      in[0].rowRange(rows).convertTo(band, band.type(), double(mapping.scale), double(mapping.bias));
      return;
    }
    // 32BGRA or 32RGBA from three planes; tensor planes 0 and 2 are red and blue for an RGB tensor.
    std::vector<cv::Mat> bytes(4);
    for (int c = 0; c < 3; ++c)
      in[c].rowRange(rows).convertTo(bytes[c], CV_8U, double(mapping.scale), double(mapping.bias));
    bytes[3] = cv::Mat(bytes[0].size(), CV_8U, cv::Scalar(255));
    // Plane order and byte order differ for "RGB" planes into 32BGRA and "BGR" planes into 32RGBA.
    // In both cases the two sides of the comparison are equal (true and true, false and false),
    // and the outer channels trade places.
    if ((format == kCVPixelFormatType_32BGRA) == (mapping.channels == "RGB")) std::swap(bytes[0], bytes[2]);
    cv::merge(bytes, band);
  });
}

}  // namespace coreml_detail
