// The real networks on the 12 portraits: agreement of the matting model's matte (the photo
// letterboxed into 1920 x 1080 as the plug-in does, the matte cut back out) and of the person
// segmentation mask (scaled to the photo) with the reference mattes. Prints the table.
#include <gtest/gtest.h>

#include <cstdio>
#include <opencv2/imgproc.hpp>

#include "coreml/MLModel.h"
#include "support.h"
#include "vision/VNSequenceRequestHandler.h"

using namespace models_test;

namespace {

// Throws when prediction fails because it returns a value and so can't use ASSERT; the exception
// ends the test as a failure. The Letterbox is kept until the end because cutBack needs its scale
// and frame size: a 1000 x 1500 portrait has scale min(1.92, 0.72) = 0.72, fills 720 x 1080 of the
// input, and comes back at 1000 x 1500.
cv::Mat mattingMatte(const MLModelRef& model, const cv::Mat& portrait) {
  Letterbox box = letterbox(portrait);
  auto input = std::make_shared<MLDictionaryFeatureProvider>(std::map<std::string, MLFeatureValueRef>{
      {"src", MLFeatureValue::featureValueWithPixelBuffer(pixelBufferFromBGR(box.image))}});
  NSErrorRef error;
  MLFeatureProviderRef output = model->predictionFromFeatures(*input, &error);
  if (!output) throw std::runtime_error(error->localizedDescription());
  return cutBack(greyFromPixelBuffer(output->featureValueForName("pha")->imageBufferValue()), box);
}

// The portrait goes in unpadded, and the mask comes back at the request's own resolution, so it is
// stretched to the portrait's size before it can be compared pixel by pixel with the reference.
cv::Mat segmentationMatte(VNSequenceRequestHandler& handler, const cv::Mat& portrait) {
  auto request = std::make_shared<VNGeneratePersonSegmentationRequest>();
  request->setQualityLevel(VNGeneratePersonSegmentationRequestQualityLevel::Balanced);
  request->setOutputPixelFormat(kCVPixelFormatType_OneComponent8);
  NSErrorRef error;
  if (!handler.performRequests({request}, pixelBufferFromBGR(portrait), &error)) {
    throw std::runtime_error(error->localizedDescription());
  }
  cv::Mat mask;
  cv::resize(greyFromPixelBuffer(request->results().front()->pixelBuffer()), mask, portrait.size(), 0, 0,
             cv::INTER_LINEAR);
  return mask;
}

}  // namespace

TEST(NetworkQuality, MattesAgreeWithTheReferenceMattes) {
  NSErrorRef error;
  MLModelRef model = MLModel::modelWithContentsOfURL(NSURL::fileURLWithPath(QM_MATTING_MODEL),
                                                     std::make_shared<MLModelConfiguration>(), &error);
  // Fatal, since the loop uses the model. The message is evaluated only on failure, when error is
  // read.
  ASSERT_NE(model, nullptr) << error->localizedDescription();
  VNSequenceRequestHandler handler;

  Agreement matting, segmentation;
  const auto names = portraitNames();
  // Fixes the set that the bounds below were written for and keeps the divisions by names.size()
  // away from zero.
  ASSERT_EQ(names.size(), 12u);
  std::printf("%-12s %11s | %9s %9s | %9s %9s\n", "portrait", "size", "model MAD", "model IoU", "segm MAD", "segm IoU");
  for (const std::string& name : names) {
    cv::Mat portrait = readPortrait(name);
    cv::Mat reference = readReferenceMatte(name);
    Agreement m = agreement(mattingMatte(model, portrait), reference);
    Agreement s = agreement(segmentationMatte(handler, portrait), reference);
    std::printf("%-12s %4d x %4d | %9.4f %9.3f | %9.4f %9.3f\n", name.c_str(), portrait.cols, portrait.rows,
                m.meanAbsoluteDifference, m.iouAtHalf, s.meanAbsoluteDifference, s.iouAtHalf);
    // Each portrait adds a twelfth of its figure whatever its pixel count, so large photos weigh
    // no more than small ones.
    matting.meanAbsoluteDifference += m.meanAbsoluteDifference / double(names.size());
    matting.iouAtHalf += m.iouAtHalf / double(names.size());
    segmentation.meanAbsoluteDifference += s.meanAbsoluteDifference / double(names.size());
    segmentation.iouAtHalf += s.iouAtHalf / double(names.size());
  }
  std::printf("%-12s %11s | %9.4f %9.3f | %9.4f %9.3f\n", "average", "", matting.meanAbsoluteDifference,
              matting.iouAtHalf, segmentation.meanAbsoluteDifference, segmentation.iouAtHalf);
  // Only the averages are bounded: one IoU of 0.40 among eleven of 1.0 still averages 0.95 and
  // passes, so the printed rows are where a single bad portrait shows.
  EXPECT_LT(matting.meanAbsoluteDifference, 0.02);
  EXPECT_GT(matting.iouAtHalf, 0.94);
  EXPECT_LT(segmentation.meanAbsoluteDifference, 0.045);
  EXPECT_GT(segmentation.iouAtHalf, 0.90);
}
