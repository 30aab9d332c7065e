// Vision stand-in: person segmentation on a real portrait, saliency on a synthetic scene,
// errors. Several threads on one handler: vision_threads_test.cpp.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "support.h"
#include "vision/VNSequenceRequestHandler.h"

using namespace models_test;

namespace {

// The portrait with the clearest subject of the set; all twelve are measured in quality_test.
const std::string kPortrait = "p_51c916fc";

std::shared_ptr<VNGeneratePersonSegmentationRequest> segmentationRequest(OSType format) {
  auto request = std::make_shared<VNGeneratePersonSegmentationRequest>();
  request->setQualityLevel(VNGeneratePersonSegmentationRequestQualityLevel::Balanced);
  request->setOutputPixelFormat(format);
  return request;
}

cv::Mat segment(VNSequenceRequestHandler& handler, const CVPixelBufferRef& frame, OSType format) {
  auto request = segmentationRequest(format);
  NSErrorRef error;
  EXPECT_TRUE(handler.performRequests({request}, frame, &error)) << (error ? error->localizedDescription() : "");
  if (request->results().empty()) return {};
  return greyFromPixelBuffer(request->results().front()->pixelBuffer());
}

// The frame in a float format: RGBA as binary16 or float32, 0..1.
CVPixelBufferRef floatFrame(const cv::Mat& bgr, OSType format) {
  cv::Mat rgba;
  cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
  rgba.convertTo(rgba, CV_32FC4, 1 / 255.0);
  if (format == kCVPixelFormatType_64RGBAHalf) rgba.convertTo(rgba, CV_16FC4);
  CVPixelBufferRef buffer;
  CVPixelBufferCreate(kCFAllocatorDefault, std::size_t(bgr.cols), std::size_t(bgr.rows), format, nullptr, &buffer);
  CVPixelBufferLockBaseAddress(buffer, 0);
  rgba.copyTo(cv::Mat(bgr.rows, bgr.cols, rgba.type(), CVPixelBufferGetBaseAddress(buffer),
                      CVPixelBufferGetBytesPerRow(buffer)));
  CVPixelBufferUnlockBaseAddress(buffer, 0);
  return buffer;
}

}  // namespace

TEST(PersonSegmentation, MaskAtTheNetworksResolutionAgreesWithTheReference) {
  VNSequenceRequestHandler handler;
  cv::Mat portrait = readPortrait(kPortrait);
  cv::Mat mask = segment(handler, pixelBufferFromBGR(portrait), kCVPixelFormatType_OneComponent8);
  ASSERT_EQ(mask.size(), cv::Size(256, 256));
  cv::Mat reference;
  cv::resize(readReferenceMatte(kPortrait), reference, mask.size(), 0, 0, cv::INTER_AREA);
  Agreement a = agreement(mask, reference);
  EXPECT_GT(a.iouAtHalf, 0.85);
  EXPECT_LT(a.meanAbsoluteDifference, 0.06);
}

TEST(PersonSegmentation, EveryFrameFormatGivesTheSameMask) {
  VNSequenceRequestHandler handler;
  cv::Mat portrait = readPortrait(kPortrait);
  cv::Mat expected = segment(handler, pixelBufferFromBGR(portrait), kCVPixelFormatType_OneComponent32Float);
  ASSERT_FALSE(expected.empty());
  EXPECT_LT(cv::norm(segment(handler, pixelBufferFromBGR(portrait, kCVPixelFormatType_32RGBA),
                             kCVPixelFormatType_OneComponent32Float),
                     expected, cv::NORM_INF),
            1e-6);
  for (OSType format : {kCVPixelFormatType_64RGBAHalf, kCVPixelFormatType_128RGBAFloat}) {
    cv::Mat mask = segment(handler, floatFrame(portrait, format), kCVPixelFormatType_OneComponent32Float);
    ASSERT_FALSE(mask.empty());
    EXPECT_GT(agreement(mask, expected).iouAtHalf, 0.99);
  }
}

TEST(PersonSegmentation, EightBitMaskIsTheFloatMaskRounded) {
  VNSequenceRequestHandler handler;
  CVPixelBufferRef frame = pixelBufferFromBGR(readPortrait(kPortrait));
  cv::Mat bytes = segment(handler, frame, kCVPixelFormatType_OneComponent8);
  cv::Mat floats = segment(handler, frame, kCVPixelFormatType_OneComponent32Float);
  EXPECT_LE(cv::norm(bytes, floats, cv::NORM_INF), 0.5 / 255 + 1e-6);
}

TEST(PersonSegmentation, UnsupportedOutputFormatIsAnError) {
  VNSequenceRequestHandler handler;
  auto request = segmentationRequest(kCVPixelFormatType_32BGRA);
  NSErrorRef error;
  EXPECT_FALSE(handler.performRequests({request}, pixelBufferFromBGR(cv::Mat(64, 64, CV_8UC3, cv::Scalar::all(9))), &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), VNErrorInvalidOption);
  EXPECT_TRUE(request->results().empty());
}

TEST(VisionRequests, UnreadableFrameIsAnErrorForEveryRequest) {
  VNSequenceRequestHandler handler;
  CVPixelBufferRef grey;
  ASSERT_EQ(CVPixelBufferCreate(kCFAllocatorDefault, 32, 32, kCVPixelFormatType_OneComponent8, nullptr, &grey),
            kCVReturnSuccess);
  auto segmentation = segmentationRequest(kCVPixelFormatType_OneComponent8);
  auto saliency = std::make_shared<VNGenerateObjectnessBasedSaliencyImageRequest>();
  NSErrorRef error;
  EXPECT_FALSE(handler.performRequests({segmentation, saliency}, grey, &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), VNErrorInvalidFormat);
  EXPECT_TRUE(segmentation->results().empty());
  EXPECT_TRUE(saliency->results().empty());
  EXPECT_FALSE(handler.performRequests({saliency}, nullptr, &error));
}

TEST(Saliency, HeatMapIsHotOnTheObjectAndColdOnTheBackground) {
  cv::Mat scene(480, 640, CV_8UC3, cv::Scalar(90, 110, 100));
  cv::circle(scene, {460, 150}, 50, cv::Scalar(20, 40, 250), cv::FILLED);
  VNSequenceRequestHandler handler;
  auto request = std::make_shared<VNGenerateObjectnessBasedSaliencyImageRequest>();
  NSErrorRef error;
  ASSERT_TRUE(handler.performRequests({request}, pixelBufferFromBGR(scene), &error));
  ASSERT_EQ(request->results().size(), 1u);
  const CVPixelBufferRef& map = request->results().front()->pixelBuffer();
  ASSERT_EQ(CVPixelBufferGetPixelFormatType(map), kCVPixelFormatType_OneComponent32Float);
  cv::Mat heat = greyFromPixelBuffer(map);
  ASSERT_EQ(heat.size(), cv::Size(68, 68));
  double low, high;
  cv::minMaxLoc(heat, &low, &high);
  EXPECT_GE(low, 0.0);
  EXPECT_LE(high, 1.0);
  // Object centre (460, 150) of 640 x 480 is cell (49, 21) of the 68 x 68 map.
  const float onObject = heat(cv::Rect(44, 16, 10, 10)).at<float>(5, 5);
  const double background = cv::mean(heat(cv::Rect(0, 45, 25, 23)))[0];
  EXPECT_GT(onObject, 0.5);
  EXPECT_LT(background, 0.2);
}
