// What the passes leave for the CPU (cpuReadback), and passes whose kernel is missing.
#include <gtest/gtest.h>

#include <functional>

#include "engine/My_Keying_Vision.h"
#include "support/compute_support.h"

namespace {

struct Pass {
  const char* name;
  std::function<void(My_Keying_Vision&, const MTLTextureRef& out, const MTLTextureRef& in)> run;
};

const std::vector<Pass> kPasses = {
    {"blur", [](My_Keying_Vision& e, const MTLTextureRef& o,
                const MTLTextureRef& i) { e.gaussianBlurFragmentFilter_V2(o, i, 2); }},
    {"erosion", [](My_Keying_Vision& e, const MTLTextureRef& o, const MTLTextureRef& i) { e.ErosionFilter(o, i, 2); }},
    {"dilation",
     [](My_Keying_Vision& e, const MTLTextureRef& o, const MTLTextureRef& i) { e.DilationFilter(o, i, 2); }},
    {"thin", [](My_Keying_Vision& e, const MTLTextureRef& o, const MTLTextureRef&) { e.ThinFilter(o, o, 50); }},
    {"thicken", [](My_Keying_Vision& e, const MTLTextureRef& o, const MTLTextureRef&) { e.ThickenFilter(o, o, 50); }},
    {"composite", [](My_Keying_Vision& e, const MTLTextureRef& o,
                     const MTLTextureRef& i) { e.add_ChromaKeyFragment(o, i, i, false); }},
};

class ReadbackTest : public ComputeTest, public ::testing::WithParamInterface<Pass> {};

// With cpuReadback the pass synchronises its output, so reading it back is valid and current.
TEST_P(ReadbackTest, OnSynchronisesTheOutput) {
  My_Keying_Vision engine("");
  ASSERT_TRUE(engine.passes().cpuReadback);
  const Pixels input = randomPixels(20, 12, 4);
  const MTLTextureRef in = newTexture(MTLPixelFormatRGBA32Float, 20, 12);
  const MTLTextureRef out = newTexture(MTLPixelFormatRGBA32Float, 20, 12);
  upload(in, input);
  upload(out, input);
  GetParam().run(engine, out, in);
  const Pixels result = download(out);
  EXPECT_TRUE(takeReports().empty());
  EXPECT_NE(result.values, input.values);  // the pass did write
}

// Without it (the engine made for a host's GPU device) no blit is made: the output stays
// unsynchronised for the CPU, and a read-back is reported.
TEST_P(ReadbackTest, OffMakesNoBlit) {
  My_Keying_Vision engine("");
  engine.passes().cpuReadback = false;
  const MTLTextureRef in = newTexture(MTLPixelFormatRGBA32Float, 20, 12);
  const MTLTextureRef out = newTexture(MTLPixelFormatRGBA32Float, 20, 12);
  upload(in, randomPixels(20, 12, 4));
  GetParam().run(engine, out, in);
  download(out);
  const std::vector<std::string> reports = takeReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("no blit synchronized it"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Passes, ReadbackTest, ::testing::ValuesIn(kPasses),
                         [](const auto& test) { return std::string(test.param.name); });

// A library without "dilationKernel_H": the guarded order leaves dilation and erosion without
// kernels. Those passes leave their destination as it was and say once which kernel is missing.
TEST(MissingKernelTest, PassLeavesItsDestinationAndSaysSoOnce) {
  const MTLDeviceRef device = MTLCreateSystemDefaultDevice();
  My_Keying_Vision engine(device, device->newLibraryWithFile(partialLibraryPath(), nullptr), "");
  const Pixels before = randomPixels(9, 7, 8);
  const MTLTextureRef in = newTexture(MTLPixelFormatRGBA32Float, 9, 7);
  const MTLTextureRef out = newTexture(MTLPixelFormatRGBA32Float, 9, 7);
  upload(out, before);
  testing::internal::CaptureStdout();
  EXPECT_EQ(engine.DilationFilter(out, in, 3), out);
  EXPECT_EQ(engine.ErosionFilter(out, in, 3), out);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "错误！找不到kernel:dilationKernel_H\n错误！找不到kernel:dilationKernel_V\n"
            "错误！找不到kernel:erosionKernel_H\n错误！找不到kernel:erosionKernel_V\n");
  testing::internal::CaptureStdout();
  engine.DilationFilter(out, in, 3);
  engine.ErosionFilter(out, in, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(download(out).values, before.values);
  // The kernels it has still run.
  engine.gaussianBlurFragmentFilter_V2(out, in, 0);
  EXPECT_EQ(download(out).values, Pixels(9, 7).values);
}

}  // namespace
