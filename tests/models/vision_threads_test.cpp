// One Vision handler shared by several threads performing requests at once gives each thread
// what it gets alone. Synthetic frames of several sizes and formats (run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <thread>

#include "support.h"
#include "vision/VNSequenceRequestHandler.h"

using namespace models_test;

namespace {

// Puts four synthetic frames through person segmentation and objectness saliency on one shared
// request handler, first one after another, then from one thread per frame, and requires
// bit-identical masks. Each frame is built from a seed and handed to a helper that turns it into a
// pair of grey masks. The sequential pass has to finish before the threads start, because its
// masks are the reference for each thread's three rounds.
struct Masks {
  cv::Mat person;
  cv::Mat saliency;
};

// Builds new requests on each call, so concurrent callers share the handler but not the objects
// holding the results. A failed call returns two empty matrices, which the test detects with
// person.empty().
Masks perform(VNSequenceRequestHandler& handler, const CVPixelBufferRef& frame) {
  auto segmentation = std::make_shared<VNGeneratePersonSegmentationRequest>();
  segmentation->setQualityLevel(VNGeneratePersonSegmentationRequestQualityLevel::Balanced);
  segmentation->setOutputPixelFormat(kCVPixelFormatType_OneComponent32Float);
  auto saliency = std::make_shared<VNGenerateObjectnessBasedSaliencyImageRequest>();
  NSErrorRef error;
  if (!handler.performRequests({segmentation, saliency}, frame, &error)) return {};
  return {greyFromPixelBuffer(segmentation->results().front()->pixelBuffer()),
          greyFromPixelBuffer(saliency->results().front()->pixelBuffer())};
}

CVPixelBufferRef frame(int width, int height, int seed, OSType format) {
  cv::Mat image(height, width, CV_8UC3);
  // OpenCV keeps this generator per thread; setting its state makes the noise depend on the seed
  // alone.
  cv::theRNG().state = uint64_t(seed);
  cv::randu(image, 0, 256);
  cv::GaussianBlur(image, image, {0, 0}, 9);
  cv::ellipse(image, {width / 2, height}, {width / 5, height / 2}, 0, 0, 360, cv::Scalar(40, 60, 200), cv::FILLED);
  return pixelBufferFromBGR(image, format);
}

}  // namespace

TEST(VisionRequests, OneHandlerServesSeveralThreadsAtOnce) {
  VNSequenceRequestHandler handler;
  const std::vector<CVPixelBufferRef> frames = {
      frame(640, 360, 1, kCVPixelFormatType_32BGRA), frame(480, 640, 2, kCVPixelFormatType_32RGBA),
      frame(1001, 777, 3, kCVPixelFormatType_32BGRA), frame(256, 256, 4, kCVPixelFormatType_32RGBA)};
  std::vector<Masks> expected;
  for (const auto& f : frames) expected.push_back(perform(handler, f));

  // Sized up front so the outer vector never reallocates while threads run; each thread appends
  // only to its own got[t].
  std::vector<std::vector<Masks>> got(frames.size());
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < frames.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) got[t].push_back(perform(handler, frames[t]));
    });
  }
  // Joining comes before the assertions, because an ASSERT that returned early would destroy
  // joinable threads and terminate the program.
  for (auto& thread : threads) thread.join();
  for (std::size_t t = 0; t < frames.size(); ++t) {
    ASSERT_FALSE(expected[t].person.empty()) << t;
    for (const Masks& m : got[t]) {
      ASSERT_FALSE(m.person.empty()) << t;
      EXPECT_EQ(cv::norm(m.person, expected[t].person, cv::NORM_INF), 0) << t;
      EXPECT_EQ(cv::norm(m.saliency, expected[t].saliency, cv::NORM_INF), 0) << t;
    }
  }
}
