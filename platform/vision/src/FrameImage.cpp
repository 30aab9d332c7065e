/*
 * Converts between pixel buffers and OpenCV images at the two ends of a Vision request: a frame
 * becomes 8-bit BGRA at the wanted size, and a float map becomes a new one-channel buffer. Both
 * directions wrap the buffer's memory in a cv::Mat with its own row stride, and touch it only
 * while its base address is locked.
 */
#include "FrameImage.h"

#include <opencv2/imgproc.hpp>

namespace vision_detail {

std::optional<cv::Mat> frameAsBGRA(const CVPixelBufferRef& frame, cv::Size size) {
  const OSType format = CVPixelBufferGetPixelFormatType(frame);
  int type;
  double scale = 1.0;
  switch (format) {
    case kCVPixelFormatType_32BGRA:
    case kCVPixelFormatType_32RGBA:
      type = CV_8UC4;
      break;
    case kCVPixelFormatType_64RGBAHalf:
      type = CV_16FC4;
      // Float frames hold 1.0 as full intensity, so 0.2 becomes 51; convertTo clamps, so 1.2 gives
      // 255, not 306.
      scale = 255.0;
      break;
    case kCVPixelFormatType_128RGBAFloat:
      type = CV_32FC4;
      scale = 255.0;
      break;
    default:
      return std::nullopt;
  }
  CVPixelBufferLockBaseAddress(frame, kCVPixelBufferLock_ReadOnly);
  cv::Mat pixels(int(CVPixelBufferGetHeight(frame)), int(CVPixelBufferGetWidth(frame)), type,
                 CVPixelBufferGetBaseAddress(frame), CVPixelBufferGetBytesPerRow(frame));
  cv::Mat bytes;
  if (type == CV_16FC4) {
    cv::Mat wide;
    pixels.convertTo(wide, CV_32FC4);
    wide.convertTo(bytes, CV_8UC4, scale);
  } else {
    // This copies even when the frame already has 8 bits, so the steps after the unlock no longer
    // read the frame's memory.
    pixels.convertTo(bytes, CV_8UC4, scale);
  }
  CVPixelBufferUnlockBaseAddress(frame, kCVPixelBufferLock_ReadOnly);
  if (format != kCVPixelFormatType_32BGRA) cv::cvtColor(bytes, bytes, cv::COLOR_RGBA2BGRA);
  cv::Mat scaled;
  cv::resize(bytes, scaled, size, 0, 0, cv::INTER_AREA);
  return scaled;
}

CVPixelBufferRef greyPixelBuffer(const cv::Mat& grey, OSType format) {
  CVPixelBufferRef buffer;
  if (CVPixelBufferCreate(kCFAllocatorDefault, std::size_t(grey.cols), std::size_t(grey.rows), format, nullptr,
                          &buffer) != kCVReturnSuccess) {
    return nullptr;
  }
  CVPixelBufferLockBaseAddress(buffer, 0);
  const bool bytes = format == kCVPixelFormatType_OneComponent8;
  cv::Mat out(grey.rows, grey.cols, bytes ? CV_8U : CV_32F, CVPixelBufferGetBaseAddress(buffer),
              CVPixelBufferGetBytesPerRow(buffer));
  // The size and type match `out`, so convertTo writes straight into the buffer instead of
  // allocating a new image.
  grey.convertTo(out, out.type(), bytes ? 255.0 : 1.0);
  CVPixelBufferUnlockBaseAddress(buffer, 0);
  return buffer;
}

}  // namespace vision_detail
