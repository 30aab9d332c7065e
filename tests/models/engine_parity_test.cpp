// The matting network on the oneDNN engine against OpenCV's dnn (the reference), at each
// precision this CPU runs (int8 with the ranges calibrated at build time): the 12 portraits from a cold start, and the
// demo clip's 30 frames with the recurrent state carried from frame to frame by each engine on its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "NetworkEngine.h"
#include "onednn/ActivationRanges.h"
#include "onednn/OneDnnEngine.h"
#include "support.h"

namespace {

using coreml_detail::InputTensors;
using coreml_detail::NetworkEngine;
using coreml_detail::NetworkPrecision;
using coreml_detail::onednn::kInt8RangesFile;

const std::string kNetwork = QM_MATTING_MODEL "/model.onnx";
const std::vector<std::string> kOutputs = {"pha", "r1o", "r2o", "r3o", "r4o"};
const std::vector<std::string> kStates = {"r1i", "r2i", "r3i", "r4i"};

struct Bounds {
  double meanAlpha;   // mean absolute difference of a frame's matte
  double worstAlpha;  // largest difference of a pixel of it; 0: not bounded
  bool states;        // the recurrent states held to the same bounds
};

struct Path {
  const char* name;
  NetworkPrecision precision;
  Bounds bounds;
  const char* extension;  // what the CPU needs for it, named when it lacks it
};

void PrintTo(const Path& path, std::ostream* out) { *out << path.name; }

// The network's input for a 1920 x 1080 BGR frame: RGB planes scaled to 0..1, and the states.
InputTensors inputsFor(const cv::Mat& bgr, const std::map<std::string, cv::Mat>& states) {
  cv::Mat rgb;
  cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
  cv::Mat tensor({1, 3, bgr.rows, bgr.cols}, CV_32F);
  std::vector<cv::Mat> planes;
  for (int c = 0; c < 3; ++c) planes.emplace_back(bgr.rows, bgr.cols, CV_32F, tensor.ptr<float>(0, c));
  cv::Mat scaled;
  rgb.convertTo(scaled, CV_32F, 1 / 255.0);
  cv::split(scaled, planes);
  InputTensors inputs{{"src", tensor}};
  const std::vector<std::vector<int>> shapes = {{1, 16, 135, 240}, {1, 20, 68, 120}, {1, 40, 34, 60}, {1, 64, 17, 30}};
  for (std::size_t i = 0; i < kStates.size(); ++i) {
    auto it = states.find(kStates[i]);
    inputs[kStates[i]] = it != states.end() ? it->second : cv::Mat(shapes[i], CV_32F, cv::Scalar(0));
  }
  return inputs;
}

// One engine's pass: its outputs copied out, and its states for the next frame.
struct Pass {
  std::map<std::string, cv::Mat> outputs;
  std::map<std::string, cv::Mat> nextStates;
};

Pass run(NetworkEngine& engine, const cv::Mat& frame, const std::map<std::string, cv::Mat>& states) {
  const std::vector<cv::Mat> tensors = engine.forward(inputsFor(frame, states), kOutputs);
  Pass pass;
  for (std::size_t i = 0; i < kOutputs.size(); ++i) pass.outputs[kOutputs[i]] = tensors[i].clone();
  for (std::size_t i = 0; i < kStates.size(); ++i) pass.nextStates[kStates[i]] = pass.outputs[kOutputs[i + 1]];
  return pass;
}

struct Difference {
  double mean = 0;
  double worst = 0;
};

Difference difference(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat d;
  cv::absdiff(a.reshape(1, 1), b.reshape(1, 1), d);
  Difference result;
  result.mean = cv::mean(d)[0];
  cv::minMaxLoc(d, nullptr, &result.worst);
  return result;
}

std::vector<cv::Mat> demoClipFrames() {
  const std::filesystem::path clip =
      std::filesystem::temp_directory_path() / ("qm_engine_parity_" + std::to_string(::getpid())) / "clip.mp4";
  const std::string command = std::string(QM_SOURCE_DIR "/scripts/demo_clip.sh ") + clip.string() + " >/dev/null";
  std::vector<cv::Mat> frames;
  if (std::system(command.c_str()) == 0) {
    cv::VideoCapture capture(clip.string());
    for (cv::Mat frame; capture.read(frame);) frames.push_back(models_test::letterbox(frame).image);
  }
  std::filesystem::remove_all(clip.parent_path());
  return frames;
}

class EngineParity : public ::testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    if (!coreml_detail::cpuRuns(GetParam().precision)) {
      GTEST_SKIP() << "no " << GetParam().name << " path here: oneDNN finds no " << GetParam().extension
                   << " (or is held below it)";
    }
    reference_ = coreml_detail::makeOpenCVEngine(kNetwork);
    if (GetParam().precision == NetworkPrecision::Int8) {
      ranges_ = coreml_detail::onednn::ActivationRanges::read(QM_MATTING_MODEL "/" + std::string(kInt8RangesFile));
      ASSERT_FALSE(ranges_.empty());
    }
    engine_ = coreml_detail::onednn::makeEngine(coreml_detail::onednn::readOnnxGraph(kNetwork), GetParam().precision,
                                                &ranges_);
  }

  // Runs both engines over `frames`, carrying each one's own state when `memory` is on, and
  // holds every frame to the path's bounds.
  void compare(const std::vector<cv::Mat>& frames, bool memory) {
    const Bounds& bounds = GetParam().bounds;
    std::map<std::string, cv::Mat> referenceState, engineState;
    double worstMean = 0, worstPixel = 0;
    for (std::size_t f = 0; f < frames.size(); ++f) {
      const Pass expected = run(*reference_, frames[f], referenceState);
      const Pass actual = run(*engine_, frames[f], engineState);
      for (const std::string& name : kOutputs) {
        if (name != "pha" && !bounds.states) continue;
        const Difference d = difference(actual.outputs.at(name), expected.outputs.at(name));
        EXPECT_LE(d.mean, bounds.meanAlpha) << name << " of frame " << f;
        if (bounds.worstAlpha > 0) {
          EXPECT_LE(d.worst, bounds.worstAlpha) << name << " of frame " << f;
        }
        if (name == "pha") {
          worstMean = std::max(worstMean, d.mean);
          worstPixel = std::max(worstPixel, d.worst);
        }
      }
      if (memory) {
        referenceState = expected.nextStates;
        engineState = actual.nextStates;
      }
    }
    std::printf("%s: %zu frames, matte against OpenCV: worst frame's mean %.3g, worst pixel %.3g\n", GetParam().name,
                frames.size(), worstMean, worstPixel);
  }

  coreml_detail::onednn::ActivationRanges ranges_;  // calibrated at build time
  std::unique_ptr<NetworkEngine> reference_;
  std::unique_ptr<NetworkEngine> engine_;
};

TEST_P(EngineParity, PortraitsFromAColdStart) {
  std::vector<cv::Mat> frames;
  for (const std::string& name : models_test::portraitNames()) {
    frames.push_back(models_test::letterbox(models_test::readPortrait(name)).image);
  }
  ASSERT_EQ(frames.size(), 12u);
  compare(frames, false);
}

TEST_P(EngineParity, DemoClipWithMemory) {
  const std::vector<cv::Mat> frames = demoClipFrames();
  ASSERT_EQ(frames.size(), 30u) << "scripts/demo_clip.sh made no clip";
  compare(frames, true);
}

INSTANTIATE_TEST_SUITE_P(
    Precisions, EngineParity,
    ::testing::Values(Path{"fp32", NetworkPrecision::Fp32, {1e-4, 2e-2, true}, ""},
                      Path{"bf16", NetworkPrecision::Bf16, {2e-3, 0, false}, "AVX512_BF16"},
                      Path{"int8", NetworkPrecision::Int8, {2e-3, 0, false}, "AVX512_VNNI nor AVX-VNNI"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
