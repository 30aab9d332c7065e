// Calibrates a network's int8: runs it in float32 on the oneDNN engine over still images (each
// from a cold start) and the frames of a clip (the recurrent states carried from frame to frame),
// takes the range every input of a dense convolution took, then chooses the convolutions that run
// in int8: the heaviest first, each kept when the images' matte ("pha") with it and those kept
// before stays within BUDGET (mean absolute difference of the worst image) of float32's. It writes
// the ranges of the chosen inputs.
//   quillmatte_calibrate_int8 NETWORK.onnx OUTPUT.json IMAGES_DIR CLIP [BUDGET]
// Nothing in it depends on time or threads' order: the same inputs give the same file.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <set>
#include <string>
#include <vector>

#include "NetworkEngine.h"
#include "onednn/ActivationRanges.h"
#include "onednn/OneDnnEngine.h"

namespace {

namespace fs = std::filesystem;
using coreml_detail::InputTensors;
using coreml_detail::NetworkEngine;
using coreml_detail::NetworkPrecision;
using coreml_detail::onednn::ActivationRanges;
using coreml_detail::onednn::OnnxGraph;

constexpr int kClipFrames = 30;
constexpr double kSmallestShare = 0.01;  // of the multiply-adds of all dense convolutions
const std::string kMatte = "pha";

struct Candidate {
  std::string input;
  double multiplyAdds = 0;
};

class Calibration {
 public:
  explicit Calibration(const std::string& network) : graph_(coreml_detail::onednn::readOnnxGraph(network)) {
    const auto image = graph_.inputs.find("src");
    if (image == graph_.inputs.end() || image->second.size() != 4 || image->second[1] != 3) {
      throw std::runtime_error(network + ": no [1, 3, H, W] input \"src\"");
    }
    if (std::find(graph_.outputs.begin(), graph_.outputs.end(), kMatte) == graph_.outputs.end()) {
      throw std::runtime_error(network + ": no output \"" + kMatte + "\"");
    }
    size_ = cv::Size(int(image->second[3]), int(image->second[2]));
    for (const auto& node : graph_.nodes) {
      if (node.op == "Conv" && node.intAttribute("group", 1) == 1) convolutions_.push_back(&node);
    }
    std::set<std::string> inputs;
    for (const auto* node : convolutions_) inputs.insert(node->inputs[0]);
    read_.assign(inputs.begin(), inputs.end());
    ranged_ = read_.size();
    for (const auto& name : graph_.outputs) {
      const std::string state = name.substr(0, name.size() - 1) + "i";
      if (name.back() == 'o' && graph_.inputs.count(state)) {
        states_.emplace_back(name, state);
        read_.push_back(name);
      }
    }
    read_.push_back(kMatte);
    float32_ = coreml_detail::onednn::makeEngine(graph_, NetworkPrecision::Fp32);
  }

  // A float32 pass on `bgr` that widens the ranges; the states of the last pass go in when
  // `memory` is on. Returns the matte.
  cv::Mat calibrate(const cv::Mat& bgr, bool memory) {
    const std::vector<cv::Mat> outputs = float32_->forward(inputsFor(tensorOf(bgr), memory), read_);
    for (std::size_t i = 0; i < ranged_; ++i) {
      ranges.widen(read_[i], outputs[i]);
      shapes_[read_[i]].assign(outputs[i].size.p, outputs[i].size.p + outputs[i].dims);
    }
    for (std::size_t s = 0; s < states_.size(); ++s) carried_[states_[s].second] = outputs[ranged_ + s].clone();
    return outputs.back().clone();
  }

  // The dense convolutions' inputs by their multiply-adds, the heaviest first, without those
  // below kSmallestShare.
  std::vector<Candidate> candidates() const {
    std::map<std::string, double> work;
    double total = 0;
    for (const auto* node : convolutions_) {
      const auto& weights = graph_.constants.at(node->inputs[1]).dims;
      const auto strides = node->intsAttribute("strides", {1, 1});
      const std::vector<int>& in = shapes_.at(node->inputs[0]);
      const double adds = double(weights[0]) * double(weights[1] * weights[2] * weights[3]) *
                          std::ceil(double(in[2]) / double(strides[0])) * std::ceil(double(in[3]) / double(strides[1]));
      work[node->inputs[0]] += adds;
      total += adds;
    }
    std::vector<Candidate> list;
    for (const auto& [input, adds] : work) {
      if (adds >= kSmallestShare * total) list.push_back({input, adds / total});
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const Candidate& a, const Candidate& b) { return a.multiplyAdds > b.multiplyAdds; });
    return list;
  }

  // The worst image's mean absolute difference of the matte from `expected`, in int8 where
  // `ranges` says.
  double worstDifference(const ActivationRanges& chosen, const std::vector<cv::Mat>& images,
                         const std::vector<cv::Mat>& expected) {
    const auto engine = coreml_detail::onednn::makeEngine(graph_, NetworkPrecision::Int8, &chosen);
    double worst = 0;
    for (std::size_t i = 0; i < images.size(); ++i) {
      const cv::Mat matte = engine->forward(inputsFor(images[i], false), {kMatte})[0];
      cv::Mat d;
      cv::absdiff(matte.reshape(1, 1), expected[i].reshape(1, 1), d);
      worst = std::max(worst, cv::mean(d)[0]);
    }
    return worst;
  }

  // `bgr` letterboxed into the network's input: RGB planes 0..1.
  cv::Mat tensorOf(const cv::Mat& bgr) const {
    const double scale = std::min(double(size_.width) / bgr.cols, double(size_.height) / bgr.rows);
    cv::Mat scaled, frame(size_, CV_8UC3, cv::Scalar::all(0));
    cv::resize(bgr, scaled, {int(std::lround(bgr.cols * scale)), int(std::lround(bgr.rows * scale))}, 0, 0,
               cv::INTER_LINEAR);
    scaled.copyTo(frame(cv::Rect(0, size_.height - scaled.rows, scaled.cols, scaled.rows)));
    cv::Mat rgb, tensor({1, 3, size_.height, size_.width}, CV_32F);
    cv::cvtColor(frame, rgb, cv::COLOR_BGR2RGB);
    rgb.convertTo(rgb, CV_32F, 1 / 255.0);
    std::vector<cv::Mat> planes;
    for (int c = 0; c < 3; ++c) planes.emplace_back(size_, CV_32F, tensor.ptr<float>(0, c));
    cv::split(rgb, planes);
    return tensor;
  }

  ActivationRanges ranges;

 private:
  InputTensors inputsFor(const cv::Mat& image, bool memory) const {
    InputTensors inputs{{"src", image}};
    for (const auto& [name, shape] : graph_.inputs) {
      if (name == "src") continue;
      auto carried = carried_.find(name);
      inputs[name] = memory && carried != carried_.end()
                         ? carried->second
                         : cv::Mat(std::vector<int>(shape.begin(), shape.end()), CV_32F, cv::Scalar(0));
    }
    return inputs;
  }

  OnnxGraph graph_;
  cv::Size size_;
  std::vector<const coreml_detail::onednn::OnnxNode*> convolutions_;  // the dense ones
  std::vector<std::string> read_;                            // the convolution inputs, the state outputs, the matte
  std::size_t ranged_ = 0;                                   // how many of read_ are convolution inputs
  std::vector<std::pair<std::string, std::string>> states_;  // output -> the input it feeds
  std::map<std::string, cv::Mat> carried_;                   // the last pass's states by input
  std::map<std::string, std::vector<int>> shapes_;
  std::unique_ptr<NetworkEngine> float32_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || argc > 6) {
    std::fprintf(stderr, "usage: %s NETWORK.onnx OUTPUT.json IMAGES_DIR CLIP [BUDGET]\n", argv[0]);
    return 2;
  }
  const double budget = argc == 6 ? std::atof(argv[5]) : 1e-3;
  try {
    Calibration calibration(argv[1]);
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(argv[3])) paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    std::vector<cv::Mat> images, mattes;
    for (const fs::path& path : paths) {
      const cv::Mat bgr = cv::imread(path.string(), cv::IMREAD_COLOR);
      if (bgr.empty()) throw std::runtime_error(path.string() + ": not an image");
      images.push_back(calibration.tensorOf(bgr));
      mattes.push_back(calibration.calibrate(bgr, false));
    }
    cv::VideoCapture clip(argv[4]);
    int frames = 0;
    for (cv::Mat bgr; frames < kClipFrames && clip.read(bgr); ++frames) calibration.calibrate(bgr, true);
    if (images.empty() || frames == 0) throw std::runtime_error("no images or no clip frames to calibrate on");

    std::set<std::string> chosen;
    double share = 0;
    for (const Candidate& c : calibration.candidates()) {
      std::set<std::string> trial = chosen;
      trial.insert(c.input);
      const double worst = calibration.worstDifference(calibration.ranges.only(trial), images, mattes);
      const bool kept = worst <= budget;
      std::printf("%-24s %5.1f%% of the work: worst matte difference %.2g, %s\n", c.input.c_str(), 100 * c.multiplyAdds,
                  worst, kept ? "int8" : "float");
      if (kept) {
        chosen = trial;
        share += c.multiplyAdds;
      }
    }
    calibration.ranges.only(chosen).write(argv[2]);
    std::printf(
        "calibrated on %zu images and %d clip frames: %zu convolution inputs in int8 (%.0f%% of the dense "
        "convolutions' work) in %s\n",
        images.size(), frames, chosen.size(), 100 * share, argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillmatte_calibrate_int8: %s\n", e.what());
    return 1;
  }
  return 0;
}
