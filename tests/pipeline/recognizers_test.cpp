// The recogniser stage with the test model whose matte is the frame's red channel: the
// letterbox, cut-back and mirror land the matte on the frame; true colours in every depth;
// a transparent matte when there is none; the model's loading, retrying and dropping.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <opencv2/imgproc.hpp>
#include <ostream>
#include <thread>

#include "engine/ModelLock.h"
#include "support.h"

using namespace pipeline_test;

namespace {

// Fragments of the lines the engine prints, compared byte for byte. The first appears whenever the
// stage ends without a matte, whichever recogniser was asked. The second is added only when the
// model itself fails to load or predict, so finding one without the other tells the two kinds of
// failure apart.
constexpr const char* kNoMatte = "错误 _outT 为空:";
constexpr const char* kModelError = "定义模型错误:";

// Smooth waves that differ in every direction and channel: a matte that is flipped, shifted
// or taken from another channel does not match.
cv::Mat wavePattern(int width, int height) {
  cv::Mat rgba(height, width, CV_32FC4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Red stays inside 0 to 1 without clamping: the lowest value is above 0.5 - 0.22 - 0.2 =
      // 0.08 and the highest below 0.5 + 0.22 + 0.2 + 0.05 = 0.97. Clipped waves would have flat
      // areas where a shift goes unnoticed. The last term rises down the frame, so the pattern
      // does not simply repeat every 71 rows.
      const float red = 0.5f + 0.22f * std::sin(float(x) / 83.0f * 6.2831853f + 0.3f) +
                        0.2f * std::cos(float(y) / 71.0f * 6.2831853f - 0.7f) + 0.05f * float(y) / float(height);
      const float blue = 0.5f + 0.3f * std::sin(float(x + 2 * y) / 57.0f * 6.2831853f);
      rgba.at<cv::Vec4f>(y, x) = {red, 0.25f, blue, 1.0f};
    }
  }
  return rgba;
}

bool everyPixelIs(const cv::Mat& pixels, const cv::Scalar& value) {
  cv::Mat difference;
  cv::absdiff(pixels, value, difference);
  // countNonZero takes a single channel, so the difference is first viewed as one wide channel.
  // Alpha is therefore compared too, and one differing component is enough to return false.
  return cv::countNonZero(difference.reshape(1)) == 0;
}

// The matte the stage renders for the frame, as an RGBA image.
cv::Mat recogniserMatte(My_Keying_Vision& engine, const MTLTextureRef& input, int recognitionType) {
  const MTLTextureRef matte = engine.makeTexture(input);
  engine.MTLTexture_2_CVPixelBufferRef_2_vison(matte, input, recognitionType);
  return readTexture(matte);
}

// Sets the Darwin release the engine sees for as long as the object lives. The destructor removes
// the variable instead of restoring an earlier value, so two of these must not overlap. Copying is
// disabled because the first copy destroyed would end the override for the others.
class DarwinRelease {
 public:
  explicit DarwinRelease(const char* release) { setenv("QUILLMATTE_DARWIN_RELEASE", release, 1); }
  ~DarwinRelease() { unsetenv("QUILLMATTE_DARWIN_RELEASE"); }
  DarwinRelease(const DarwinRelease&) = delete;
  DarwinRelease& operator=(const DarwinRelease&) = delete;
};

struct GeometryCase {
  int width;
  int height;
  uint32_t pixelFormat;
};

class MatteGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(MatteGeometry, TheMatteIsTheFramesRedChannelPixelForPixel) {
  const auto [width, height, pixelFormat] = GetParam();
  EngineFixture fixture;
  const MTLTextureRef input = inputTexture(fixture.engine(), wavePattern(width, height), pixelFormat);
  // The reference is read back from the input texture, not taken from the pattern, so rounding by
  // an 8 or 16 bit layout is in both sides of the comparison and does not count as matte error.
  const cv::Mat frameRed = channel(readTexture(input), 0);

  StdoutCapture output;
  const cv::Mat matte = recogniserMatte(fixture.engine(), input, 0);
  EXPECT_EQ(output.text(), "");
  // An assertion that stops the test, because subtracting images of different sizes below would
  // throw.
  ASSERT_EQ(matte.size(), frameRed.size());
  // Grey: the same value in red, green and blue.
  EXPECT_EQ(cv::norm(channel(matte, 0), channel(matte, 1), cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(channel(matte, 0), channel(matte, 2), cv::NORM_INF), 0.0);

  // The channels are floats, so the subtraction keeps its sign until the absolute value is taken.
  // The factor 255 turns it into 8-bit levels, the unit of the limits below.
  const cv::Mat difference = cv::abs(channel(matte, 0) - frameRed) * 255.0;
  const double meanLevels = cv::mean(difference)[0];
  double worstLevels = 0;
  cv::minMaxLoc(difference, nullptr, &worstLevels);
  RecordProperty("mean_difference_levels", std::to_string(meanLevels));
  RecordProperty("worst_difference_levels", std::to_string(worstLevels));
  // Within what bilinear resampling and 8-bit rounding allow; a one-pixel shift costs about
  // three levels on average, a flip or another channel far more.
  EXPECT_LT(meanLevels, 1.0);
  EXPECT_LT(worstLevels, 6.0);
}

// The sizes cover different ways of fitting a 1920 x 1080 model input: unscaled, enlarged by 1.5,
// halved, padded at the side, and 1001 x 777, whose scale of 1080 / 777 gives a fractional width
// of about 1391.4. The 1280 x 720 frame repeats in three layouts, to vary the depth alone.
INSTANTIATE_TEST_SUITE_P(
    Sizes, MatteGeometry,
    ::testing::Values(GeometryCase{1920, 1080, PF_PixelFormat_ARGB32}, GeometryCase{1280, 720, PF_PixelFormat_ARGB32},
                      GeometryCase{1080, 1080, PF_PixelFormat_ARGB32}, GeometryCase{3840, 2160, PF_PixelFormat_ARGB32},
                      GeometryCase{1001, 777, PF_PixelFormat_ARGB32}, GeometryCase{1280, 720, PF_PixelFormat_ARGB64},
                      GeometryCase{1280, 720, PF_PixelFormat_ARGB128}),
    [](const auto& testInfo) {
      // The layout is part of the name because 1280x720 occurs three times and parameterised test
      // names must be unique.
      return std::to_string(testInfo.param.width) + "x" + std::to_string(testInfo.param.height) + "_" +
             layoutName(testInfo.param.pixelFormat);
    });

struct LetterboxCase {
  int width;
  int height;
  cv::Rect frameInModelInput;  // rows top to bottom
};

class Letterbox : public ::testing::TestWithParam<LetterboxCase> {};

TEST_P(Letterbox, PutsTheFrameInTheBottomLeftCornerOfOpaqueBlack) {
  const auto [width, height, placed] = GetParam();
  EngineFixture fixture;
  My_Keying_Vision& engine = fixture.engine();
  const cv::Mat white(height, width, CV_8UC4, cv::Scalar::all(255));
  CVPixelBufferRef frame;
  // The pixel buffer wraps the memory of `white` without copying it and has no release callback,
  // so `white` must stay alive until the image has been rendered.
  ASSERT_EQ(CVPixelBufferCreateWithBytes(kCFAllocatorDefault, std::size_t(width), std::size_t(height),
                                         kCVPixelFormatType_32RGBA, white.data, white.step, nullptr, nullptr, nullptr,
                                         &frame),
            kCVReturnSuccess);
  // With false as the last argument the frame is scaled to fit and padded to the full size. The
  // call at the end of the test passes true and the frame's own size, and must give back exactly
  // the frame's extent.
  const CIImageRef boxed =
      engine.ciimage_resize(CIImage::imageWithCVPixelBuffer(frame), {1920, 1080}, {1920, 1080}, false);
  ASSERT_TRUE(boxed);
  EXPECT_TRUE(CGRectEqualToRect(boxed->extent(), CGRectMake(0, 0, 1920, 1080)));
  CVPixelBufferRef out;
  ASSERT_EQ(CVPixelBufferCreate(kCFAllocatorDefault, 1920, 1080, kCVPixelFormatType_32BGRA, nullptr, &out),
            kCVReturnSuccess);
  engine.ciContext()->render(boxed, out, boxed->extent(), nullptr);
  CVPixelBufferLockBaseAddress(out, kCVPixelBufferLock_ReadOnly);
  // The buffer's own row length is passed because rows may be padded beyond 1920 x 4 bytes.
  cv::Mat pixels(1080, 1920, CV_8UC4, CVPixelBufferGetBaseAddress(out), CVPixelBufferGetBytesPerRow(out));
  // Exactly 255 up to the border of the rectangle: an edge pixel blended with the black around it,
  // or a placement one pixel off, fails here.
  EXPECT_TRUE(everyPixelIs(pixels(placed), cv::Scalar::all(255)));
  pixels(placed).setTo(cv::Scalar(0, 0, 0, 255));
  EXPECT_TRUE(everyPixelIs(pixels, cv::Scalar(0, 0, 0, 255)));
  CVPixelBufferUnlockBaseAddress(out, kCVPixelBufferLock_ReadOnly);

  const CIImageRef back = engine.ciimage_resize(boxed, {1920, 1080}, {double(width), double(height)}, true);
  EXPECT_TRUE(CGRectEqualToRect(back->extent(), CGRectMake(0, 0, width, height)));
}

// The scale is the smaller of 1920 / width and 1080 / height. For 1280 x 600 that is min(1.5, 1.8)
// = 1.5, giving 1920 x 900. Sitting at the bottom, it starts at row 1080 - 900 = 180 counted from
// the top. 3840 x 1000 is halved to 1920 x 500 and starts at row 580.
INSTANTIATE_TEST_SUITE_P(Frames, Letterbox,
                         ::testing::Values(LetterboxCase{1080, 1080, cv::Rect(0, 0, 1080, 1080)},
                                           LetterboxCase{1280, 600, cv::Rect(0, 180, 1920, 900)},
                                           LetterboxCase{3840, 1000, cv::Rect(0, 580, 1920, 500)}));

TEST(Recognisers, AnUnknownRecognitionTypeUsesTheModel) {
  EngineFixture fixture;
  const MTLTextureRef input = inputTexture(fixture.engine(), wavePattern(1920, 1080), PF_PixelFormat_ARGB32);
  EXPECT_EQ(
      cv::norm(recogniserMatte(fixture.engine(), input, 5), recogniserMatte(fixture.engine(), input, 0), cv::NORM_INF),
      0.0);
}

TEST(Recognisers, WithoutAMatteImageTheMatteIsTransparent) {
  EngineFixture fixture;
  fixture.removeModel();
  const MTLTextureRef input = inputTexture(fixture.engine(), wavePattern(64, 36), PF_PixelFormat_ARGB128);
  const MTLTextureRef matte = fixture.engine().makeTexture(input);
  // The texture is filled with 0.75 first, so the zeros expected at the end must have been written
  // by the stage. A matte left over from an earlier frame would otherwise pass for a new one.
  const std::vector<float> stale(64 * 36 * 4, 0.75f);
  // A row is 64 pixels of four floats, 64 x 16 = 1024 bytes.
  matte->replaceRegion(MTLRegionMake2D(0, 0, 64, 36), 0, stale.data(), 64 * 16);

  StdoutCapture output;
  fixture.engine().MTLTexture_2_CVPixelBufferRef_2_vison(matte, input, 0);
  const std::string lines = output.text();
  EXPECT_NE(lines.find(kModelError), std::string::npos);
  EXPECT_NE(lines.find(kNoMatte), std::string::npos);
  EXPECT_EQ(cv::countNonZero(readTexture(matte).reshape(1)), 0);
}

TEST(Recognisers, AMissingModelIsLookedForAgainOnTheNextFrame) {
  EngineFixture fixture;
  fixture.removeModel();
  const MTLTextureRef input = inputTexture(fixture.engine(), wavePattern(1920, 1080), PF_PixelFormat_ARGB32);
  // The second round shows that a failed load is not remembered: the model error has to be printed
  // again, and the model pointer stays null.
  for (int frame = 0; frame < 2; ++frame) {
    StdoutCapture output;
    const cv::Mat matte = recogniserMatte(fixture.engine(), input, 0);
    const std::string lines = output.text();
    // Searching backwards from position 0 can only match at the start, so this checks that the
    // model error comes before the line about the missing matte.
    EXPECT_EQ(lines.rfind(kModelError, 0), 0u) << lines;
    EXPECT_NE(lines.find(std::string("\n") + kNoMatte + "\n"), std::string::npos) << lines;
    EXPECT_EQ(fixture.engine().model().model, nullptr);
  }
  fixture.installModel();
  StdoutCapture output;
  const cv::Mat matte = recogniserMatte(fixture.engine(), input, 0);
  EXPECT_EQ(output.text(), "");
  // A 1920 x 1080 frame needs no resampling, so only rounding is allowed for here, much less than
  // the six levels the geometry test grants.
  EXPECT_LT(cv::norm(channel(matte, 0), channel(readTexture(input), 0), cv::NORM_INF), 1.5 / 255);
  EXPECT_NE(fixture.engine().model().model, nullptr);
}

TEST(Recognisers, TheModelStaysLoadedBetweenFrames) {
  EngineFixture fixture;
  const MTLTextureRef input = inputTexture(fixture.engine(), wavePattern(1920, 1080), PF_PixelFormat_ARGB32);
  recogniserMatte(fixture.engine(), input, 0);
  const auto loaded = fixture.engine().model().model;
  ASSERT_NE(loaded, nullptr);
  // With the files gone a second load would fail and print, so silence and an unchanged pointer
  // together show that the loaded model was reused.
  fixture.removeModel();
  StdoutCapture output;
  recogniserMatte(fixture.engine(), input, 0);
  EXPECT_EQ(output.text(), "");
  EXPECT_EQ(fixture.engine().model().model, loaded);
}

TEST(Recognisers, ReloadingPerFrameLoadsAndDropsTheModelForEachPrediction) {
  EngineFixture fixture;
  fixture.engine().model().reloadModelPerFrame = true;
  const MTLTextureRef input = inputTexture(fixture.engine(), wavePattern(1920, 1080), PF_PixelFormat_ARGB32);
  {
    StdoutCapture output;
    const cv::Mat matte = recogniserMatte(fixture.engine(), input, 0);
    EXPECT_EQ(output.text(), "");
    EXPECT_LT(cv::norm(channel(matte, 0), channel(readTexture(input), 0), cv::NORM_INF), 1.5 / 255);
  }
  // The matte was right, yet the pointer is null again: the model was dropped after the
  // prediction.
  EXPECT_EQ(fixture.engine().model().model, nullptr);
  // The next frame loads again, so a model taken away is missed at once.
  fixture.removeModel();
  StdoutCapture output;
  recogniserMatte(fixture.engine(), input, 0);
  EXPECT_NE(output.text().find(kModelError), std::string::npos);
  EXPECT_EQ(fixture.engine().model().model, nullptr);
}

TEST(Recognisers, TheModelLockIsHeldDuringPrediction) {
  EngineFixture fixture;
  const MTLTextureRef input = inputTexture(fixture.engine(), wavePattern(1920, 1080), PF_PixelFormat_ARGB32);
  // Taken before the thread starts, so the frame cannot get through the lock first.
  std::unique_lock held(MY_lock);
  std::atomic<bool> finished{false};
  std::thread frame([&] {
    recogniserMatte(fixture.engine(), input, 0);
    finished = true;
  });
  // A slow machine cannot make this test fail wrongly, since a thread that has not got far is also
  // unfinished. The wait only gives a frame that ignores the lock time to finish and be noticed.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Not an ASSERT: returning early would destroy a joinable thread, which terminates the program.
  // The lock also has to be released before the join, or both threads would wait forever.
  EXPECT_FALSE(finished);
  held.unlock();
  frame.join();
  EXPECT_TRUE(finished);
}

TEST(Recognisers, PersonSegmentationNeedsDarwin21) {
  EngineFixture fixture;
  const MTLTextureRef input = inputTexture(fixture.engine(), wavePattern(320, 180), PF_PixelFormat_ARGB32);
  // Set after the engine was built, so the refusal must come from a check made when the frame is
  // matted.
  const DarwinRelease darwin20("20.6.0");
  StdoutCapture output;
  const cv::Mat matte = recogniserMatte(fixture.engine(), input, 1);
  // The whole output is this one line. A model error or a matte here would mean the stage had
  // fallen back to the model.
  EXPECT_EQ(output.text(), std::string(kNoMatte) + "\n");
  EXPECT_EQ(cv::countNonZero(matte.reshape(1)), 0);
}

TEST(Recognisers, AnEngineBuiltBelowDarwin21HasNoVisionRequests) {
  std::unique_ptr<EngineFixture> fixture;
  {
    const DarwinRelease darwin20("20.6.0");
    StdoutCapture output;
    fixture = std::make_unique<EngineFixture>();
    EXPECT_EQ(output.text().find("xxxx"), std::string::npos);
  }
  EXPECT_EQ(fixture->engine().sequenceHandler(), nullptr);
  const MTLTextureRef input = inputTexture(fixture->engine(), wavePattern(320, 180), PF_PixelFormat_ARGB32);
  StdoutCapture output;
  // The override has ended by now, so both requests fail because of what the engine lacked when it
  // was built, not because of the release seen at this moment.
  EXPECT_EQ(cv::countNonZero(recogniserMatte(fixture->engine(), input, 2).reshape(1)), 0);
  EXPECT_EQ(cv::countNonZero(recogniserMatte(fixture->engine(), input, 1).reshape(1)), 0);
  EXPECT_EQ(output.text(), std::string(kNoMatte) + "\n" + kNoMatte + "\n");
}

// What the resources folder holds in the model's place.
enum class ModelInPlace { kRedChannel, kNone, kDamaged, kOtherSize };

struct FaultCase {
  const char* name;
  ModelInPlace model;
  int recognitionType;
  const char* builtOn;  // the Darwin release when the engine is made
  const char* runsOn;   // and when the frame is matted
  MatteFault fault;
};

// Test names show the case by its name.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class RecogniserFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(RecogniserFaults, TheStageSaysWhyNoMatteCameOut) {
  const FaultCase& c = GetParam();
  // Declared before the fixture and so destroyed after it, which keeps the damaged model's folder
  // in place while the engine exists.
  const TemporaryFolder scratch;
  std::filesystem::path model = redChannelModel();
  if (c.model == ModelInPlace::kOtherSize) model = model.parent_path() / "red_channel_64x36.mlmodelc";
  if (c.model == ModelInPlace::kDamaged) {
    model = scratch.path() / "damaged.mlmodelc";
    std::filesystem::create_directory(model);
    // The JSON breaks off after the key, so the folder is found but its description cannot be
    // parsed. This must be reported as a load fault, like a missing model.
    std::ofstream(model / "description.json") << "{\"network\": ";
  }
  std::unique_ptr<EngineFixture> fixture;
  {
    const DarwinRelease built(c.builtOn);
    StdoutCapture quiet;
    fixture = std::make_unique<EngineFixture>(model);
  }
  if (c.model == ModelInPlace::kNone) fixture->removeModel();
  const MTLTextureRef input = inputTexture(fixture->engine(), wavePattern(320, 180), PF_PixelFormat_ARGB32);
  const MTLTextureRef matte = fixture->engine().makeTexture(input);

  const DarwinRelease runs(c.runsOn);
  StdoutCapture output;
  EXPECT_EQ(fixture->engine().MTLTexture_2_CVPixelBufferRef_2_vison(matte, input, c.recognitionType), c.fault);
  const std::string lines = output.text();
  EXPECT_EQ(lines.find(kNoMatte) != std::string::npos, c.fault != MatteFault::kNone) << lines;
  // A recogniser that cannot run prints only the line about the missing matte. The model error
  // belongs to the two model faults.
  const bool modelFailed = c.fault == MatteFault::kModelLoad || c.fault == MatteFault::kModelPrediction;
  EXPECT_EQ(lines.find(kModelError) != std::string::npos, modelFailed) << lines;
}

// Person segmentation and saliency run with no model in place, which shows they do not depend on
// it. The two releases are varied separately: segmentation is refused by the release at matting
// time, saliency by the one at construction. The damaged model is reached through type 5, which is
// handled as the model.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecogniserFaults,
    ::testing::Values(FaultCase{"model", ModelInPlace::kRedChannel, 0, "21.6.0", "21.6.0", MatteFault::kNone},
                      FaultCase{"model_missing", ModelInPlace::kNone, 0, "21.6.0", "21.6.0", MatteFault::kModelLoad},
                      FaultCase{"model_damaged", ModelInPlace::kDamaged, 5, "21.6.0", "21.6.0", MatteFault::kModelLoad},
                      FaultCase{"model_of_another_size", ModelInPlace::kOtherSize, 0, "21.6.0", "21.6.0",
                                MatteFault::kModelPrediction},
                      FaultCase{"person_segmentation", ModelInPlace::kNone, 1, "21.6.0", "21.6.0", MatteFault::kNone},
                      FaultCase{"person_segmentation_below_darwin_21", ModelInPlace::kNone, 1, "21.6.0", "20.6.0",
                                MatteFault::kRecogniser},
                      FaultCase{"saliency", ModelInPlace::kNone, 2, "21.6.0", "21.6.0", MatteFault::kNone},
                      FaultCase{"saliency_without_vision_requests", ModelInPlace::kNone, 2, "20.6.0", "21.6.0",
                                MatteFault::kRecogniser}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(Recognisers, TheModelLocationIsInTheResourcesFolder) {
  StdoutCapture output;
  EngineFixture fixture;
  EXPECT_EQ(output.text(), "xxxx\n");
  ASSERT_NE(fixture.engine().sequenceHandler(), nullptr);
  const std::string path = fixture.engine().model().modelURL->path();
  EXPECT_EQ(std::filesystem::path(path).filename(), "my_model_1920x1080_V1.mlmodelc");
  // Building the engine only works out the location. The model is loaded when a frame first needs
  // it.
  EXPECT_EQ(fixture.engine().model().model, nullptr);
}

}  // namespace
