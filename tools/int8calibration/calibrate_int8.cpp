// Calibrates the int8 activation ranges of a network: runs it in float32 on the oneDNN engine over
// still images (each from a cold start) and the frames of a clip (the recurrent states carried
// from frame to frame), and writes the range every convolution input took.
//   quillmatte_calibrate_int8 NETWORK.onnx OUTPUT.json IMAGES_DIR CLIP [FRAMES]
// The passes run on one thread, so the same inputs give the same file.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <set>
#include <string>
#include <vector>

#include "NetworkEngine.h"
#include "onednn/Int8Quantisation.h"
#include "onednn/OneDnnEngine.h"

namespace {

namespace fs = std::filesystem;
using coreml_detail::InputTensors;
using coreml_detail::onednn::ActivationRanges;
using coreml_detail::onednn::OnnxGraph;

class Calibration {
 public:
  explicit Calibration(const std::string& network) : graph_(coreml_detail::onednn::readOnnxGraph(network)) {
    const auto image = graph_.inputs.find("src");
    if (image == graph_.inputs.end() || image->second.size() != 4 || image->second[1] != 3) {
      throw std::runtime_error(network + ": no [1, 3, H, W] input \"src\"");
    }
    size_ = cv::Size(int(image->second[3]), int(image->second[2]));
    std::set<std::string> convolutionInputs;
    for (const auto& node : graph_.nodes) {
      if (node.op == "Conv") convolutionInputs.insert(node.inputs[0]);
    }
    read_.assign(convolutionInputs.begin(), convolutionInputs.end());
    for (const auto& name : graph_.outputs) {
      const std::string state = name.substr(0, name.size() - 1) + "i";
      if (name.back() == 'o' && graph_.inputs.count(state)) {
        states_.emplace_back(name, state);
        read_.push_back(name);
      }
    }
    engine_ = coreml_detail::onednn::makeEngine(graph_, coreml_detail::NetworkPrecision::Fp32);
  }

  // A pass on `bgr`, letterboxed into the network's input; the states of the last pass go in when
  // `memory` is on.
  void pass(const cv::Mat& bgr, bool memory) {
    InputTensors inputs{{"src", tensorOf(bgr)}};
    for (const auto& [name, shape] : graph_.inputs) {
      if (name == "src") continue;
      auto carried = carried_.find(name);
      inputs[name] = memory && carried != carried_.end() ? carried->second
                                                       : cv::Mat(std::vector<int>(shape.begin(), shape.end()), CV_32F,
                                                                 cv::Scalar(0));
    }
    const std::vector<cv::Mat> outputs = engine_->forward(inputs, read_);
    for (std::size_t i = 0; i < read_.size(); ++i) {
      if (i < read_.size() - states_.size()) ranges.widen(read_[i], outputs[i]);
    }
    for (std::size_t s = 0; s < states_.size(); ++s) {
      carried_[states_[s].second] = outputs[read_.size() - states_.size() + s].clone();
    }
  }

  ActivationRanges ranges;

 private:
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

  OnnxGraph graph_;
  cv::Size size_;
  std::vector<std::string> read_;  // the convolution inputs, then the state outputs
  std::vector<std::pair<std::string, std::string>> states_;  // output -> the input it feeds
  std::map<std::string, cv::Mat> carried_;  // the last pass's states, by the input they feed
  std::unique_ptr<coreml_detail::NetworkEngine> engine_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || argc > 6) {
    std::fprintf(stderr, "usage: %s NETWORK.onnx OUTPUT.json IMAGES_DIR CLIP [FRAMES]\n", argv[0]);
    return 2;
  }
  const int clipFrames = argc == 6 ? std::atoi(argv[5]) : 30;
  try {
    cv::setNumThreads(1);
    Calibration calibration(argv[1]);
    std::vector<fs::path> images;
    for (const auto& entry : fs::directory_iterator(argv[3])) images.push_back(entry.path());
    std::sort(images.begin(), images.end());
    for (const fs::path& image : images) {
      const cv::Mat bgr = cv::imread(image.string(), cv::IMREAD_COLOR);
      if (bgr.empty()) throw std::runtime_error(image.string() + ": not an image");
      calibration.pass(bgr, false);
    }
    cv::VideoCapture clip(argv[4]);
    int frames = 0;
    for (cv::Mat bgr; frames < clipFrames && clip.read(bgr); ++frames) calibration.pass(bgr, true);
    if (images.empty() || frames == 0) throw std::runtime_error("no images or no clip frames to calibrate on");
    calibration.ranges.write(argv[2]);
    std::printf("calibrated %s on %zu images and %d clip frames: %s\n", argv[1], images.size(), frames, argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillmatte_calibrate_int8: %s\n", e.what());
    return 1;
  }
  return 0;
}
