// The matting model's interface class on the test model, whose "pha" is the red channel of
// "src", "fgr" is "src", and each "r<k>o" is its "r<k>i" plus 1 (an absent state counts as 0).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "engine/ModelInterface.h"
#include "support.h"

using namespace pipeline_test;

namespace {

// Checks the model's interface class from the outside: which features an input offers, what a
// prediction returns, and how bad input or a missing model is reported. Prediction tests load the
// test model from disk, feed it a uniform 1920 x 1080 BGRA frame with a chosen red value, and read
// back the first element of the outputs. Failures are expected as a null result together with a
// filled error object, so the tests check both.
CVPixelBufferRef redFrame(uint8_t red) {
  CVPixelBufferRef frame;
  EXPECT_EQ(CVPixelBufferCreate(kCFAllocatorDefault, 1920, 1080, kCVPixelFormatType_32BGRA, nullptr, &frame),
            kCVReturnSuccess);
  CVPixelBufferLockBaseAddress(frame, 0);
  auto* bytes = static_cast<uint8_t*>(CVPixelBufferGetBaseAddress(frame));
  for (std::size_t y = 0; y < 1080; ++y) {
    for (std::size_t x = 0; x < 1920; ++x) {
      uint8_t* pixel = bytes + y * CVPixelBufferGetBytesPerRow(frame) + 4 * x;
      pixel[0] = 10;   // blue
      pixel[1] = 20;   // green
      pixel[2] = red;  // red
      pixel[3] = 255;
    }
  }
  CVPixelBufferUnlockBaseAddress(frame, 0);
  return frame;
}

// The buffer must hold 32-bit floats, since its first four bytes are read as one. The value is
// copied out before the unlock because the address is valid only while the buffer is locked.
float firstFloat(const CVPixelBufferRef& buffer) {
  CVPixelBufferLockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly);
  const float value = *static_cast<const float*>(CVPixelBufferGetBaseAddress(buffer));
  CVPixelBufferUnlockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly);
  return value;
}

// A failed load is recorded but still returns null, as a fatal assertion is not possible here.
// Callers must assert on the result before using it.
std::shared_ptr<my_model_1920x1080_V1> loadTestModel() {
  NSErrorRef error;
  auto model = my_model_1920x1080_V1::initWithContentsOfURL(NSURL::fileURLWithPath(redChannelModel().string()),
                                                            std::make_shared<MLModelConfiguration>(), &error);
  EXPECT_TRUE(model) << (error ? error->localizedDescription() : "");
  return model;
}

TEST(ModelInterface, AnAbsentStateIsNotOfferedToTheModel) {
  auto state = MLMultiArray::initWithShape({1, 1, 2, 2}, MLMultiArrayDataType::Float32, nullptr);
  // The four arguments after the frame are the states r1i to r4i in order. Only the second is
  // given, so the gap comes before it as well as after it.
  const my_model_1920x1080_V1Input input(redFrame(0), nullptr, state, nullptr, nullptr);
  EXPECT_EQ(input.featureNames(), (std::set<std::string>{"src", "r2i"}));
  EXPECT_EQ(input.featureValueForName("r1i"), nullptr);
  ASSERT_NE(input.featureValueForName("r2i"), nullptr);
  EXPECT_EQ(input.featureValueForName("r2i")->multiArrayValue(), state);
  EXPECT_EQ(input.featureValueForName("src")->type(), MLFeatureType::Image);
}

TEST(ModelInterface, PredictsEveryOutputFeature) {
  const auto model = loadTestModel();
  ASSERT_TRUE(model);
  auto state = MLMultiArray::initWithShape({1, 1, 2, 2}, MLMultiArrayDataType::Float32, nullptr);
  // Filled with 2 so that a state that was used (2 + 1 = 3) differs from one that was absent (0 +
  // 1 = 1).
  std::fill(state->dataPointer(), state->dataPointer() + state->count(), 2.0f);
  NSErrorRef error;
  const auto output = model->predictionFromSrc(redFrame(51), state, nullptr, nullptr, nullptr, &error);
  // The message is evaluated only when the assertion fails, so the null error of a successful call
  // is not dereferenced.
  ASSERT_TRUE(output) << error->localizedDescription();
  EXPECT_EQ(error, nullptr);
  ASSERT_TRUE(output->pha);
  // The 8-bit red value reaches the model scaled to 0..1, so 51 comes back as 0.2.
  EXPECT_FLOAT_EQ(firstFloat(output->pha), 51.0f / 255.0f);
  EXPECT_EQ(CVPixelBufferGetWidth(output->pha), 1920u);
  ASSERT_TRUE(output->fgr);
  ASSERT_TRUE(output->r1o && output->r2o && output->r3o && output->r4o);
  EXPECT_FLOAT_EQ(output->r1o->dataPointer()[0], 3.0f);  // the state given, plus 1
  EXPECT_FLOAT_EQ(output->r2o->dataPointer()[0], 1.0f);  // absent, so 0 plus 1
  EXPECT_EQ(output->featureNames(), (std::set<std::string>{"fgr", "pha", "r1o", "r2o", "r3o", "r4o"}));
}

TEST(ModelInterface, AWrongInputGivesAnErrorAndNoOutput) {
  const auto model = loadTestModel();
  ASSERT_TRUE(model);
  CVPixelBufferRef small;
  // The pixel format matches the valid frame's, so the size is the only thing wrong with this
  // input.
  ASSERT_EQ(CVPixelBufferCreate(kCFAllocatorDefault, 64, 64, kCVPixelFormatType_32BGRA, nullptr, &small),
            kCVReturnSuccess);
  NSErrorRef error;
  EXPECT_EQ(model->predictionFromSrc(small, nullptr, nullptr, nullptr, nullptr, &error), nullptr);
  EXPECT_NE(error, nullptr);
}

TEST(ModelInterface, AMissingFolderGivesAnErrorAndNoModel) {
  // Nothing is put into this folder, so the model path built below it cannot exist.
  TemporaryFolder empty;
  NSErrorRef error;
  EXPECT_EQ(my_model_1920x1080_V1::initWithContentsOfURL(
                NSURL::fileURLWithPath((empty.path() / "my_model_1920x1080_V1.mlmodelc").string()),
                std::make_shared<MLModelConfiguration>(), &error),
            nullptr);
  EXPECT_NE(error, nullptr);
}

TEST(ModelInterface, OutsideABundleTheDefaultPlaceIsMissingAndLogged) {
  TemporaryFolder logs;
  const std::string log = (logs.path() / "platform.log").string();
  // The variable has to be set before the lookup, which is what writes the log. It is cleared
  // straight afterwards because the environment belongs to the whole process and the folder
  // disappears when this test ends.
  setenv("QUILLMATTE_PLATFORM_LOG", log.c_str(), 1);
  const NSURLRef url = my_model_1920x1080_V1::URLOfModelInThisBundle();
  unsetenv("QUILLMATTE_PLATFORM_LOG");
  EXPECT_EQ(url, nullptr);
  std::stringstream text;
  // Reads the whole log in one go. If no log was written, the text stays empty and the search
  // below fails, so a missing file is caught too.
  text << std::ifstream(log).rdbuf();
  EXPECT_NE(text.str().find("Could not load my_model_1920x1080_V1.mlmodelc in the bundle resource"), std::string::npos);
}

}  // namespace
