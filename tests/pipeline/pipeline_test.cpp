// The frame pipeline through `test`, with the test model whose matte is the frame's red
// channel, so every matte is drawn exactly in the frame.
#include <gtest/gtest.h>

#include <cstring>

#include "support.h"

using namespace pipeline_test;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// The model sees the frame in 8 bits, so its matte carries half a level of rounding, and the
// matte and the keyed frame are stored in the layout's precision.
constexpr double kMatteRounding = 0.5 / 255 + 1.0 / 2048;

// Red ramps across the frame, a green and blue that differ from it, opaque.
cv::Mat rampFrame() {
  cv::Mat rgba(kHeight, kWidth, CV_32FC4);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      rgba.at<cv::Vec4f>(y, x) = {float(x + y) / float(kWidth + kHeight), 0.3f, 1.0f - float(y) / kHeight, 1.0f};
    }
  }
  return rgba;
}

// An opaque frame whose red channel is `matte`.
cv::Mat frameWithRed(const cv::Mat& matte) {
  cv::Mat rgba(matte.size(), CV_32FC4, cv::Scalar(0, 0.5, 0.25, 1));
  cv::insertChannel(matte, rgba, 0);
  return rgba;
}

double largestDifference(const cv::Mat& a, const cv::Mat& b) { return cv::norm(a, b, cv::NORM_INF); }

class Pipeline : public ::testing::Test {
 protected:
  // The output of `test` for the frame in the layout, read back as RGBA.
  cv::Mat render(const cv::Mat& rgba, uint32_t pixelFormat, ShiftInfo shift) {
    auto input = hostFrame(engine(), rgba, pixelFormat);
    HostFrame output(rgba.cols, rgba.rows, pixelFormat);
    My_Paraameter params{&shift};
    fault_ = engine().test(nullptr, &input->world, &output.world, &params, int32_t(pixelFormat));
    return readHostFrame(engine(), output);
  }
  My_Keying_Vision& engine() { return fixture_.engine(); }

  EngineFixture fixture_;
  MatteFault fault_ = MatteFault::kNone;  // what the last render said
};

struct LayoutCase {
  uint32_t pixelFormat;
  double alphaTolerance;
  double colourTolerance;
};

class KeyedByTheRawMatte : public Pipeline, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(KeyedByTheRawMatte, WithEverySliderAtZero) {
  const auto [pixelFormat, alphaTolerance, colourTolerance] = GetParam();
  auto input = hostFrame(engine(), rampFrame(), pixelFormat);
  const cv::Mat frame = readHostFrame(engine(), *input);  // the frame as the layout holds it
  StdoutCapture log;
  const cv::Mat keyed = render(rampFrame(), pixelFormat, controls(0));
  EXPECT_EQ(log.text(), "");
  EXPECT_EQ(fault_, MatteFault::kNone);
  EXPECT_LE(largestDifference(channel(keyed, 3), channel(frame, 0)), alphaTolerance);
  for (int c = 0; c < 3; ++c) EXPECT_LE(largestDifference(channel(keyed, c), channel(frame, c)), colourTolerance);
}

INSTANTIATE_TEST_SUITE_P(Layouts, KeyedByTheRawMatte,
                         ::testing::Values(LayoutCase{PF_PixelFormat_ARGB32, 1.01 / 255, 0},
                                           LayoutCase{PF_PixelFormat_ARGB64, kMatteRounding, 1.0 / 2048},
                                           LayoutCase{PF_PixelFormat_ARGB128, kMatteRounding, 1e-6},
                                           LayoutCase{PrPixelFormat_VUYA_4444_8u, 1.01 / 255, 4.01 / 255},
                                           LayoutCase{PrPixelFormat_VUYA_4444_32f, kMatteRounding, 5e-4}),
                         [](const auto& testInfo) { return std::string(layoutName(testInfo.param.pixelFormat)); });

TEST_F(Pipeline, ShowMaskOnlyGivesTheMatteItself) {
  const cv::Mat frame = rampFrame();
  const cv::Mat matte = render(frame, PF_PixelFormat_ARGB128, controls(0, true));
  for (int c = 0; c < 3; ++c) EXPECT_LE(largestDifference(channel(matte, c), channel(frame, 0)), kMatteRounding);
  EXPECT_EQ(largestDifference(channel(matte, 3), cv::Mat(frame.size(), CV_32F, cv::Scalar(1))), 0.0);
}

// Clean edge colours change only the colours of soft pixels of the keyed frame: its alpha stays,
// and a matte alone is the same matte.
TEST_F(Pipeline, CleanEdgeColoursChangeOnlyTheColoursOfTheKeyedFrame) {
  const cv::Mat frame = rampFrame();
  ShiftInfo clean = controls(0);
  clean.cleanEdgeColours = true;
  const cv::Mat plain = render(frame, PF_PixelFormat_ARGB128, controls(0));
  const cv::Mat cleaned = render(frame, PF_PixelFormat_ARGB128, clean);
  EXPECT_EQ(fault_, MatteFault::kNone);
  EXPECT_EQ(largestDifference(channel(cleaned, 3), channel(plain, 3)), 0.0);
  EXPECT_GT(largestDifference(channel(cleaned, 0), channel(plain, 0)), 0.1);
  const cv::Mat hard = (channel(plain, 3) == 0) | (channel(plain, 3) == 1);
  for (int c = 0; c < 3; ++c) {
    cv::Mat difference;
    cv::absdiff(channel(cleaned, c), channel(plain, c), difference);
    EXPECT_EQ(cv::countNonZero((difference > 0) & hard), 0) << c;
  }

  clean.showMaskOnly = true;
  EXPECT_EQ(largestDifference(render(frame, PF_PixelFormat_ARGB128, clean),
                              render(frame, PF_PixelFormat_ARGB128, controls(0, true))),
            0.0);
}

TEST_F(Pipeline, WithoutAMatteEveryPixelIsTransparent) {
  fixture_.removeModel();
  StdoutCapture log;
  const cv::Mat keyed = render(rampFrame(), PF_PixelFormat_ARGB32, controls(0));
  EXPECT_NE(log.text().find("错误 _outT 为空:\n"), std::string::npos);
  EXPECT_EQ(cv::countNonZero(channel(keyed, 3)), 0);
  EXPECT_EQ(fault_, MatteFault::kModelLoad);
}

TEST(PipelineFaults, WithoutKernelsNoFrameIsMadeWhateverTheRecogniserGave) {
  EngineFixture fixture(redChannelModel(), false);
  for (const int32_t recognitionType : {0, 2}) {
    auto input = hostFrame(fixture.engine(), rampFrame(), PF_PixelFormat_ARGB32);
    HostFrame output(kWidth, kHeight, PF_PixelFormat_ARGB32);
    ShiftInfo shift = controls(recognitionType);
    My_Paraameter params{&shift};
    StdoutCapture log;
    EXPECT_EQ(fixture.engine().test(nullptr, &input->world, &output.world, &params, PF_PixelFormat_ARGB32),
              MatteFault::kKernels)
        << recognitionType;
    EXPECT_EQ(log.text().find("错误 _outT 为空:"), std::string::npos) << log.text();  // the recogniser worked
  }
}

TEST_F(Pipeline, ReduceDetailsOfOneThinsOnceAndDoesNotThicken) {
  const cv::Mat frame = rampFrame();
  ShiftInfo shift = controls(0, true);
  shift.reduceDetails = 1;
  const cv::Mat thinned = render(frame, PF_PixelFormat_ARGB128, shift);

  // The same stages by hand: the recogniser, blur 0, one thin of amount 1, shrink 0, grow 0,
  // blur 0, the matte alone.
  const MTLTextureRef input = inputTexture(engine(), frame, PF_PixelFormat_ARGB128);
  const MTLTextureRef a = engine().makeTexture(input);
  const MTLTextureRef b = engine().makeTexture(input);
  const MTLTextureRef out = engine().makeTexture(input);
  engine().MTLTexture_2_CVPixelBufferRef_2_vison(a, input, 0);
  engine().gaussianBlurFragmentFilter_V2(b, a, 0);
  engine().ThinFilter(b, b, 1);
  engine().ErosionFilter(a, b, 0);
  engine().DilationFilter(b, a, 0);
  engine().gaussianBlurFragmentFilter_V2(a, b, 0);
  engine().add_ChromaKeyFragment(out, input, a, true);
  EXPECT_EQ(largestDifference(thinned, readTexture(out)), 0.0);
  // The thin pass did change the matte.
  EXPECT_GT(largestDifference(thinned, render(frame, PF_PixelFormat_ARGB128, controls(0, true))), 1e-4);
}

TEST_F(Pipeline, EqualShrinkAndInflationOpenTheMatte) {
  cv::Mat red(kHeight, kWidth, CV_32F, cv::Scalar(0));
  red(cv::Rect(300, 300, 10, 10)).setTo(1.0);   // an island no 11 x 11 square fits into
  red(cv::Rect(500, 200, 400, 10)).setTo(1.0);  // a bar too thin for one
  const cv::Rect block(900, 500, 60, 40);
  red(block).setTo(1.0);
  ShiftInfo shift = controls(0, true);
  shift.maskShrink = 5;
  shift.maskInflation = 5;
  const cv::Mat opened = channel(render(frameWithRed(red), PF_PixelFormat_ARGB32, shift), 0);

  cv::Mat expected(kHeight, kWidth, CV_32F, cv::Scalar(0));
  expected(block).setTo(1.0);
  EXPECT_EQ(largestDifference(opened, expected), 0.0);
}

TEST_F(Pipeline, AnUnknownLayoutLeavesTheOutputWorldAsTheHostGaveIt) {
  for (const uint32_t pixelFormat : {PF_PixelFormat_INVALID, 0x12345678u}) {
    HostFrame input(64, 32, pixelFormat);
    HostFrame output(64, 32, pixelFormat);
    for (std::size_t i = 0; i < input.bytes.size(); ++i) input.bytes[i] = uint8_t(i * 7);
    for (std::size_t i = 0; i < output.bytes.size(); ++i) output.bytes[i] = uint8_t(i * 13 + 1);
    const std::vector<uint8_t> before = output.bytes;
    ShiftInfo shift = controls(0);
    My_Paraameter params{&shift};
    engine().test(nullptr, &input.world, &output.world, &params, int32_t(pixelFormat));
    EXPECT_EQ(output.bytes, before) << std::hex << pixelFormat;
  }
}

// A world the device has no texture for is left as the host gave it, and has no matte: a fault,
// unless the world is empty (nothing to key).
TEST_F(Pipeline, AWorldTooLargeForATextureIsLeftAsTheHostGaveIt) {
  for (const auto& [width, height] : {std::pair{20000, 1}, std::pair{0, 4}}) {
    HostFrame input(width, height, PF_PixelFormat_ARGB32);
    HostFrame output(width, height, PF_PixelFormat_ARGB32);
    for (std::size_t i = 0; i < output.bytes.size(); ++i) output.bytes[i] = uint8_t(i * 13 + 1);
    const std::vector<uint8_t> before = output.bytes;
    ShiftInfo shift = controls(0);
    My_Paraameter params{&shift};
    ValidationReports reports;
    StdoutCapture log;
    EXPECT_EQ(engine().test(nullptr, &input.world, &output.world, &params, PF_PixelFormat_ARGB32),
              width > 0 ? MatteFault::kTextures : MatteFault::kNone);
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(output.bytes, before) << width << " x " << height;
    // The device declined both textures.
    EXPECT_EQ(reports.messages().size(), 2u);
  }
}

}  // namespace
