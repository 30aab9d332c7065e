/*
 * Loads portraits and reference mattes from disk, moves images in and out of pixel buffers, fits a
 * photo into the matting model's frame and back, and scores a matte against its reference. Mattes
 * travel between these steps as float matrices in 0..1, whatever their source format. The
 * letterbox result carries the scale and original size that cutting back needs, so the two steps
 * must round alike. Unreadable images and failed buffer creation are thrown as exceptions.
 */
#include "support.h"

#include <algorithm>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

namespace models_test {
namespace {

constexpr int kModelWidth = 1920;
constexpr int kModelHeight = 1080;

// imread reports a failure by returning an empty matrix, which would otherwise surface later as a
// confusing size error.
cv::Mat read(const std::string& path, int flags) {
  cv::Mat image = cv::imread(path, flags);
  if (image.empty()) throw std::runtime_error("cannot read " + path);
  return image;
}

}  // namespace

std::vector<std::string> portraitNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(QM_PORTRAITS_DIR "/images")) {
    names.push_back(entry.path().stem().string());
  }
  // Directory iteration has no guaranteed order, so sorting keeps the printed table the same from
  // run to run.
  std::sort(names.begin(), names.end());
  return names;
}

cv::Mat readPortrait(const std::string& name) {
  return read(QM_PORTRAITS_DIR "/images/" + name + ".jpg", cv::IMREAD_COLOR);
}

cv::Mat readReferenceMatte(const std::string& name) {
  cv::Mat matte;
  read(QM_PORTRAITS_DIR "/reference_alpha/" + name + ".png", cv::IMREAD_GRAYSCALE).convertTo(matte, CV_32F, 1 / 255.0);
  return matte;
}

CVPixelBufferRef pixelBufferFromBGR(const cv::Mat& bgr, OSType format) {
  CVPixelBufferRef buffer;
  if (CVPixelBufferCreate(kCFAllocatorDefault, std::size_t(bgr.cols), std::size_t(bgr.rows), format, nullptr,
                          &buffer) != kCVReturnSuccess) {
    throw std::runtime_error("cannot create a pixel buffer");
  }
  CVPixelBufferLockBaseAddress(buffer, 0);
  // Wraps the buffer's memory with its own row pitch, which may exceed cols * 4. Size and type
  // already match what cvtColor produces, so it writes in place; with a mismatch OpenCV would
  // allocate a new matrix and leave the buffer untouched.
  cv::Mat out(bgr.rows, bgr.cols, CV_8UC4, CVPixelBufferGetBaseAddress(buffer), CVPixelBufferGetBytesPerRow(buffer));
  cv::cvtColor(bgr, out, format == kCVPixelFormatType_32BGRA ? cv::COLOR_BGR2BGRA : cv::COLOR_BGR2RGBA);
  CVPixelBufferUnlockBaseAddress(buffer, 0);
  return buffer;
}

cv::Mat greyFromPixelBuffer(const CVPixelBufferRef& buffer) {
  const bool bytes = CVPixelBufferGetPixelFormatType(buffer) == kCVPixelFormatType_OneComponent8;
  CVPixelBufferLockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly);
  cv::Mat view(int(CVPixelBufferGetHeight(buffer)), int(CVPixelBufferGetWidth(buffer)), bytes ? CV_8U : CV_32F,
               CVPixelBufferGetBaseAddress(buffer), CVPixelBufferGetBytesPerRow(buffer));
  cv::Mat grey;
  // Makes a packed copy, so the result stays valid after the unlock, when `view` must no longer be
  // used.
  view.convertTo(grey, CV_32F, bytes ? 1 / 255.0 : 1.0);
  CVPixelBufferUnlockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly);
  return grey;
}

Letterbox letterbox(const cv::Mat& bgr) {
  Letterbox box;
  box.frame = bgr.size();
  // The smaller ratio makes both sides fit. A 3000 x 2000 photo gives min(0.64, 0.54) = 0.54,
  // hence 1620 x 1080 with 300 black columns on the right.
  box.scale = std::min(double(kModelWidth) / bgr.cols, double(kModelHeight) / bgr.rows);
  cv::Mat scaled;
  cv::resize(bgr, scaled, {int(std::lround(bgr.cols * box.scale)), int(std::lround(bgr.rows * box.scale))}, 0, 0,
             cv::INTER_LINEAR);
  box.image = cv::Mat(kModelHeight, kModelWidth, CV_8UC3, cv::Scalar::all(0));
  // Matrix rows count from the top, so the bottom-left corner needs an offset: a 1000 x 500 photo
  // scales to 1920 x 960 and starts at row 120.
  scaled.copyTo(box.image(cv::Rect(0, kModelHeight - scaled.rows, scaled.cols, scaled.rows)));
  return box;
}

cv::Mat cutBack(const cv::Mat& matte, const Letterbox& box) {
  // Must repeat the rounding used in letterbox, or the cut would take in a black line or lose a
  // line of the photo.
  const int w = int(std::lround(box.frame.width * box.scale));
  const int h = int(std::lround(box.frame.height * box.scale));
  cv::Mat back;
  cv::resize(matte(cv::Rect(0, matte.rows - h, w, h)), back, box.frame, 0, 0, cv::INTER_LINEAR);
  return back;
}

Agreement agreement(const cv::Mat& matte, const cv::Mat& reference) {
  Agreement result;
  result.meanAbsoluteDifference = cv::mean(cv::abs(matte - reference))[0];
  cv::Mat a = matte >= 0.5;
  cv::Mat b = reference >= 0.5;
  const double both = cv::countNonZero(a & b);
  const double either = cv::countNonZero(a | b);
  // Two mattes with no pixel at or above 0.5 agree completely, and this also avoids dividing by
  // zero.
  result.iouAtHalf = either > 0 ? both / either : 1.0;
  return result;
}

}  // namespace models_test
