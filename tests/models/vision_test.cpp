// Vision stand-in: person segmentation on a real portrait, saliency on a synthetic scene,
// errors. Several threads on one handler: vision_threads_test.cpp.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <ostream>
#include <string>

#include "support.h"
#include "vision/VNSequenceRequestHandler.h"

using namespace models_test;

namespace {

// The portrait with the clearest subject of the set; all twelve are measured in quality_test.
const std::string kPortrait = "p_51c916fc";

// The format is passed on unchecked, which lets one test hand over an unsupported format and see
// performRequests refuse it.
std::shared_ptr<VNGeneratePersonSegmentationRequest> segmentationRequest(OSType format) {
  auto request = std::make_shared<VNGeneratePersonSegmentationRequest>();
  request->setQualityLevel(VNGeneratePersonSegmentationRequestQualityLevel::Balanced);
  request->setOutputPixelFormat(format);
  return request;
}

// Uses EXPECT because ASSERT can't be used in a function that returns a value. A failed request
// therefore records a failure and yields an empty matrix, which callers must expect before they
// compare.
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
  // Done while the pixels are still bytes, so the added alpha is 255 and the division below turns
  // it into 1.0 along with the colours; a byte of 51 becomes 0.2.
  cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
  rgba.convertTo(rgba, CV_32FC4, 1 / 255.0);
  // Narrowed last, so that rgba.type() below matches the layout of the buffer in both formats.
  if (format == kCVPixelFormatType_64RGBAHalf) rgba.convertTo(rgba, CV_16FC4);
  CVPixelBufferRef buffer;
  CVPixelBufferCreate(kCFAllocatorDefault, std::size_t(bgr.cols), std::size_t(bgr.rows), format, nullptr, &buffer);
  CVPixelBufferLockBaseAddress(buffer, 0);
  // The temporary matrix is only a header over the buffer's memory, with the buffer's own row
  // stride. Its size and type equal those of rgba, so copyTo writes into the buffer and allocates
  // nothing. The address holds only between the lock and the unlock.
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
  // The reference is shrunk to the mask, not the mask enlarged, so the network's own output is
  // judged. INTER_AREA averages the photo pixels under each mask pixel, where point sampling would
  // drop thin detail.
  cv::resize(readReferenceMatte(kPortrait), reference, mask.size(), 0, 0, cv::INTER_AREA);
  Agreement a = agreement(mask, reference);
  EXPECT_GT(a.iouAtHalf, 0.85);
  EXPECT_LT(a.meanAbsoluteDifference, 0.06);
}

TEST(PersonSegmentation, EveryFrameFormatGivesTheSameMask) {
  VNSequenceRequestHandler handler;
  cv::Mat portrait = readPortrait(kPortrait);
  // Float masks are compared here because rounding to bytes would hide small differences between
  // the frame formats.
  cv::Mat expected = segment(handler, pixelBufferFromBGR(portrait), kCVPixelFormatType_OneComponent32Float);
  ASSERT_FALSE(expected.empty());
  // NORM_INF is the largest difference at one pixel, so a single deviating pixel fails. The two
  // frames hold the same bytes in another channel order, which leaves no room for rounding.
  EXPECT_LT(cv::norm(segment(handler, pixelBufferFromBGR(portrait, kCVPixelFormatType_32RGBA),
                             kCVPixelFormatType_OneComponent32Float),
                     expected, cv::NORM_INF),
            1e-6);
  // Float frames reach the network by another conversion, so they are held to the overlap of the
  // masks and not to equal values.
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
  // Rounding to the nearest byte errs by at most half a step, 0.5 / 255 or about 0.00196, while
  // truncation could err by nearly 0.0039 and would fail. The 1e-6 covers float arithmetic. Both
  // masks come from the same frame, so only the output format differs.
  EXPECT_LE(cv::norm(bytes, floats, cv::NORM_INF), 0.5 / 255 + 1e-6);
}

TEST(PersonSegmentation, UnsupportedOutputFormatIsAnError) {
  VNSequenceRequestHandler handler;
  // The frame below is an ordinary BGR image, which leaves the output format as the one reason to
  // fail.
  auto request = segmentationRequest(kCVPixelFormatType_32BGRA);
  NSErrorRef error;
  EXPECT_FALSE(
      handler.performRequests({request}, pixelBufferFromBGR(cv::Mat(64, 64, CV_8UC3, cv::Scalar::all(9))), &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), VNErrorInvalidOption);
  EXPECT_TRUE(request->results().empty());
}

TEST(VisionRequests, UnreadableFrameIsAnErrorForEveryRequest) {
  VNSequenceRequestHandler handler;
  CVPixelBufferRef grey;
  // A one-component buffer can be created, but it isn't accepted as a frame. The fault lies in the
  // input, hence a different error code from the one for a bad output format.
  ASSERT_EQ(CVPixelBufferCreate(kCFAllocatorDefault, 32, 32, kCVPixelFormatType_OneComponent8, nullptr, &grey),
            kCVReturnSuccess);
  auto segmentation = segmentationRequest(kCVPixelFormatType_OneComponent8);
  auto saliency = std::make_shared<VNGenerateObjectnessBasedSaliencyImageRequest>();
  NSErrorRef error;
  // Two kinds of request go in together, to show that neither is left with results when the shared
  // frame fails.
  EXPECT_FALSE(handler.performRequests({segmentation, saliency}, grey, &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), VNErrorInvalidFormat);
  EXPECT_TRUE(segmentation->results().empty());
  EXPECT_TRUE(saliency->results().empty());
  // Only the return value is checked, because error still holds the object from the call above.
  EXPECT_FALSE(handler.performRequests({saliency}, nullptr, &error));
}

namespace {

// A synthetic scene: one object of one colour on a plain or finely striped background.
struct SaliencyScene {
  // Becomes the test's name suffix, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  cv::Size size;
  bool striped;
  // A plain function pointer, so the lambdas below can't capture. It is called twice, on the BGR
  // image and on a one-channel mask, which makes the mask match the drawn object exactly.
  void (*drawObject)(cv::Mat& image, const cv::Scalar& colour);
};

// GoogleTest finds this by argument lookup; without it a failing scene would be printed as raw
// bytes.
void PrintTo(const SaliencyScene& scene, std::ostream* os) { *os << scene.name; }

class SaliencyScenes : public testing::TestWithParam<SaliencyScene> {};

// The heat map of `scene`'s frame, checked for its format, size and range.
cv::Mat heatMapOf(const cv::Mat& scene) {
  VNSequenceRequestHandler handler;
  auto request = std::make_shared<VNGenerateObjectnessBasedSaliencyImageRequest>();
  NSErrorRef error;
  EXPECT_TRUE(handler.performRequests({request}, pixelBufferFromBGR(scene), &error));
  // Checked by hand because front() needs an element and ASSERT can't return a matrix.
  if (request->results().size() != 1) {
    ADD_FAILURE() << request->results().size() << " observations";
    return {};
  }
  const CVPixelBufferRef& map = request->results().front()->pixelBuffer();
  EXPECT_EQ(CVPixelBufferGetPixelFormatType(map), kCVPixelFormatType_OneComponent32Float);
  cv::Mat heat = greyFromPixelBuffer(map);
  EXPECT_EQ(heat.size(), cv::Size(68, 68));
  double low, high;
  cv::minMaxLoc(heat, &low, &high);
  EXPECT_GE(low, 0.0);
  EXPECT_LE(high, 1.0);
  return heat;
}

}  // namespace

// The whole object is hot, well inside as on its outline, and the background away from it is
// cold, textured or not.
TEST_P(SaliencyScenes, ObjectIsHotThroughoutAndBackgroundCold) {
  const SaliencyScene& scene = GetParam();
  cv::Mat image(scene.size, CV_8UC3, cv::Scalar(90, 110, 100));
  if (scene.striped) {
    // Stripes 4 pixels wide repeat every 8. One heat map column covers 640 / 68, about 9.4 pixels,
    // so a whole light and dark pair falls within a column.
    for (int x = 0; x < image.cols; x += 8) {
      cv::rectangle(image, {x, 0, 4, image.rows}, cv::Scalar(60, 80, 70), cv::FILLED);
    }
  }
  scene.drawObject(image, cv::Scalar(20, 40, 250));
  cv::Mat object = cv::Mat::zeros(scene.size, CV_8U);
  scene.drawObject(object, cv::Scalar(255));
  const cv::Mat heat = heatMapOf(image);
  // heatMapOf may return an empty matrix after a failure, and the masks made below must have the
  // size of the map.
  ASSERT_EQ(heat.size(), cv::Size(68, 68));

  // Nearest keeps the mask at 0 and 255; blended edge values would count as set in both masks,
  // since any non-zero value selects a pixel.
  cv::resize(object, object, heat.size(), 0, 0, cv::INTER_NEAREST);
  cv::Mat inside, away;
  // The erosion takes 3 cells off the outline and the dilation adds 4, leaving a band between the
  // masks where the map may fall from hot to cold unchecked. OpenCV's default border doesn't erode
  // from the image edge, so an object cut by the frame stays selected up to that edge.
  cv::erode(object, inside, cv::getStructuringElement(cv::MORPH_ELLIPSE, {7, 7}));
  cv::dilate(object, away, cv::getStructuringElement(cv::MORPH_ELLIPSE, {9, 9}));
  away = ~away;
  // With an empty mask the coldest value would say nothing about the object.
  ASSERT_GT(cv::countNonZero(inside), 0);
  double coldestInside, hottestAway;
  cv::minMaxLoc(heat, &coldestInside, nullptr, nullptr, nullptr, inside);
  cv::minMaxLoc(heat, nullptr, &hottestAway, nullptr, nullptr, away);
  EXPECT_GT(coldestInside, 0.9);
  EXPECT_LT(hottestAway, 0.1);
}

INSTANTIATE_TEST_SUITE_P(
    Saliency, SaliencyScenes,
    testing::Values(SaliencyScene{"PlainBackground",
                                  {640, 480},
                                  false,
                                  [](cv::Mat& image, const cv::Scalar& colour) {
                                    cv::ellipse(image, {400, 200}, {130, 110}, 0, 0, 360, colour, cv::FILLED);
                                  }},
                    SaliencyScene{"StripedBackground",
                                  {640, 480},
                                  true,
                                  [](cv::Mat& image, const cv::Scalar& colour) {
                                    // The same ellipse as on the plain background, so a difference
                                    // between the two scenes comes from the stripes.
                                    cv::ellipse(image, {400, 200}, {130, 110}, 0, 0, 360, colour, cv::FILLED);
                                  }},
                    // A head and shoulders cut by the bottom of a 1080p frame.
                    SaliencyScene{"SubjectCutByTheBottomEdge",
                                  {1920, 1080},
                                  false,
                                  [](cv::Mat& image, const cv::Scalar& colour) {
                                    // Rows 500 to 1079, down to the last of the frame. The circle
                                    // reaches row 510 and overlaps the rectangle, making one
                                    // connected object.
                                    cv::rectangle(image, {760, 500, 400, 580}, colour, cv::FILLED);
                                    cv::circle(image, {960, 380}, 130, colour, cv::FILLED);
                                  }},
                    SaliencyScene{"UprightFrame",
                                  {720, 1080},
                                  false,
                                  [](cv::Mat& image, const cv::Scalar& colour) {
                                    // Off centre in a frame taller than wide, so swapped axes
                                    // would move the hot area off the object.
                                    cv::rectangle(image, {100, 150, 250, 300}, colour, cv::FILLED);
                                  }}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST(Saliency, FeaturelessFrameIsColdEverywhere) {
  const cv::Mat heat = heatMapOf(cv::Mat(480, 640, CV_8UC3, cv::Scalar(90, 110, 100)));
  // An empty matrix has no non-zero values either, so it must not reach the count.
  ASSERT_FALSE(heat.empty());
  // Exact zero is required: a map stretched to its own maximum would turn slight noise into heat.
  EXPECT_EQ(cv::countNonZero(heat), 0);
}
