// Instances of the module in one process: a bundle that cannot be loaded, a frame the effect
// fails on, a control changed between frames, and two instances of different sizes at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include <opencv2/imgproc.hpp>

#include "module_loader.h"
#include "render_support.h"

using namespace frei0r_test;
using qm::video::testing::ScratchDir;

namespace fs = std::filesystem;

namespace {

void SetRecognizer(const Module& module, f0r_instance_t instance, const char* name) {
  module.set_param_value(instance, &name, 0);
}

cv::Mat Picture(int width, int height) {
  cv::Mat picture;
  cv::resize(render_test::PersonWalk(96, 1, 0).frames[0], picture, {width, height}, 0, 0, cv::INTER_AREA);
  return picture;
}

struct UnloadableCase {
  const char* name;
  std::function<fs::path(const fs::path& scratch)> bundle;
  const char* reason;  // what the one line says after the bundle's path
};

void PrintTo(const UnloadableCase& c, std::ostream* os) { *os << c.name; }

const UnloadableCase kUnloadable[] = {
    {"no_such_folder", [](const fs::path& s) { return s / "Missing.plugin"; }, "not a plug-in bundle"},
    {"no_executable",
     [](const fs::path& s) {
       fs::copy(QM_BUNDLE, s / "Copy.plugin", fs::copy_options::recursive);
       fs::remove_all(s / "Copy.plugin" / "Contents" / "MacOS");
       return s / "Copy.plugin";
     },
     "cannot load plug-in"},
    {"executable_not_a_library",
     [](const fs::path& s) {
       fs::copy(QM_BUNDLE, s / "Copy.plugin", fs::copy_options::recursive);
       std::ofstream(s / "Copy.plugin" / "Contents" / "MacOS" / "Quillmatte", std::ios::trunc) << "not a library\n";
       return s / "Copy.plugin";
     },
     "cannot load plug-in"},
};

class UnloadableBundle : public testing::TestWithParam<UnloadableCase> {};

// An instance that passes every frame through, and one line on standard error that names the
// bundle and why, however many instances the host makes.
TEST_P(UnloadableBundle, PassesFramesThroughAndSaysWhyInOneLine) {
  const Module& module = LoadModule();
  const ScratchDir scratch;
  const fs::path bundle = GetParam().bundle(scratch.path());
  setenv("QUILLMATTE_FREI0R_BUNDLE", bundle.c_str(), 1);
  const std::vector<std::uint32_t> input = RgbaFrame(Picture(64, 48));
  testing::internal::CaptureStderr();
  for (int made = 0; made < 2; ++made) {
    const f0r_instance_t instance = module.construct(64, 48);
    ASSERT_NE(instance, nullptr);
    const char* recognizer = "saliency";
    module.set_param_value(instance, &recognizer, 0);
    const char* read = nullptr;
    module.get_param_value(instance, &read, 0);
    EXPECT_STREQ(read, "saliency");
    for (const double time : {0.0, 0.1}) {
      std::vector<std::uint32_t> output(input.size(), 0);
      module.update(instance, time, input.data(), output.data());
      EXPECT_EQ(output, input) << "instance " << made << " at " << time;
    }
    module.destruct(instance);
  }
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(
      said.rfind("quillmatte (frei0r): cannot load the effect from " + bundle.string() + ": " + GetParam().reason, 0),
      0u)
      << said;
  EXPECT_NE(said.find("; passing frames through\n"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

INSTANTIATE_TEST_SUITE_P(Frei0r, UnloadableBundle, testing::ValuesIn(kUnloadable),
                         [](const auto& instance) { return std::string(instance.param.name); });

// A bundle that loads but cannot make a matte (no kernel library): every frame comes back as it
// went in, and standard error says so once for the run of failed frames.
TEST(FailedFrame, PassesTheInputThroughAndSaysSoOnce) {
  const Module& module = LoadModule();
  const ScratchDir scratch;
  const fs::path bundle = scratch.path() / "Broken.plugin";
  fs::copy(QM_BUNDLE, bundle, fs::copy_options::recursive);
  fs::remove(bundle / "Contents" / "Resources" / "default.metallib");
  setenv("QUILLMATTE_FREI0R_BUNDLE", bundle.c_str(), 1);
  const f0r_instance_t instance = module.construct(64, 48);
  ASSERT_NE(instance, nullptr);
  SetRecognizer(module, instance, "saliency");
  const std::vector<std::uint32_t> input = RgbaFrame(Picture(64, 48));
  testing::internal::CaptureStderr();
  for (const double time : {0.0, 0.1}) {
    std::vector<std::uint32_t> output(input.size(), 0);
    module.update(instance, time, input.data(), output.data());
    EXPECT_EQ(output, input) << "at " << time;
  }
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said.rfind("quillmatte (frei0r): the effect failed at time 0.000000, passing frames through: ", 0), 0u)
      << said;
  EXPECT_NE(said.find("default.metallib"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  module.destruct(instance);
}

// A control frei0r changes between frames reaches the effect at the next frame, and changed back
// gives the first frames again: the matte alone, then the keyed frame.
TEST(ChangedControl, KeysTheNextFrameWithTheNewValue) {
  const Module& module = LoadModule();
  setenv("QUILLMATTE_FREI0R_BUNDLE", QM_BUNDLE, 1);
  const f0r_instance_t instance = module.construct(64, 48);
  ASSERT_NE(instance, nullptr);
  SetRecognizer(module, instance, "saliency");
  const std::vector<std::uint32_t> input = RgbaFrame(Picture(64, 48));
  std::vector<std::uint32_t> keyed(input.size());
  module.update(instance, 0, input.data(), keyed.data());

  double on = 1;
  module.set_param_value(instance, &on, 1);  // show mask only
  std::vector<std::uint32_t> matte(input.size());
  module.update(instance, 0.1, input.data(), matte.data());
  for (std::size_t p = 0; p < input.size(); ++p) {
    const std::uint32_t alpha = keyed[p] >> 24;
    ASSERT_EQ(matte[p], 0xFF000000u | alpha * 0x010101u) << "pixel " << p;
  }

  double off = 0;
  module.set_param_value(instance, &off, 1);
  std::vector<std::uint32_t> again(input.size());
  module.update(instance, 0.2, input.data(), again.data());
  EXPECT_EQ(again, keyed);
  module.destruct(instance);
}

// Two instances of different sizes keyed in turn (two filters in one graph) each give what an
// instance of their own gives, and the second keeps working when the first is gone.
TEST(TwoInstances, OfDifferentSizesKeyAsEachAlone) {
  const Module& module = LoadModule();
  setenv("QUILLMATTE_FREI0R_BUNDLE", QM_BUNDLE, 1);
  struct Side {
    int width, height;
    std::vector<std::uint32_t> input;
    f0r_instance_t instance = nullptr;
  };
  Side sides[] = {{96, 72, RgbaFrame(Picture(96, 72))}, {64, 48, RgbaFrame(Picture(64, 48))}};

  std::vector<std::uint32_t> alone[2];
  for (int i = 0; i < 2; ++i) {
    const f0r_instance_t instance = module.construct(sides[i].width, sides[i].height);
    ASSERT_NE(instance, nullptr);
    SetRecognizer(module, instance, "saliency");
    alone[i].resize(sides[i].input.size());
    module.update(instance, 0, sides[i].input.data(), alone[i].data());
    module.destruct(instance);
    const cv::Mat alpha = Alpha(alone[i], sides[i].width, sides[i].height);
    double low = 0, high = 0;
    cv::minMaxLoc(alpha, &low, &high);
    EXPECT_GT(high - low, 0.5) << "the matte of " << sides[i].width << " x " << sides[i].height;
  }

  for (Side& side : sides) {
    side.instance = module.construct(side.width, side.height);
    ASSERT_NE(side.instance, nullptr);
    SetRecognizer(module, side.instance, "saliency");
  }
  for (const double time : {0.0, 0.1}) {
    for (int i = 0; i < 2; ++i) {
      std::vector<std::uint32_t> output(sides[i].input.size());
      module.update(sides[i].instance, time, sides[i].input.data(), output.data());
      EXPECT_EQ(output, alone[i]) << "instance " << i << " at " << time;
    }
  }
  module.destruct(sides[0].instance);
  std::vector<std::uint32_t> output(sides[1].input.size());
  module.update(sides[1].instance, 0.2, sides[1].input.data(), output.data());
  EXPECT_EQ(output, alone[1]);
  module.destruct(sides[1].instance);
}

}  // namespace
