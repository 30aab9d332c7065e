#include <opencv2/dnn.hpp>

#include "NetworkEngine.h"

namespace coreml_detail {
namespace {

class OpenCVEngine final : public NetworkEngine {
 public:
  explicit OpenCVEngine(const std::string& path) {
    try {
      net_ = cv::dnn::readNet(path);
    } catch (const cv::Exception& e) {
      throw std::runtime_error(path + ": cannot be read as a network: " + e.msg);
    }
    net_.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    net_.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
  }

  std::vector<cv::Mat> forward(const InputTensors& inputs, const std::vector<std::string>& wanted) override {
    for (const auto& [name, tensor] : inputs) net_.setInput(tensor, name);
    // The network's own output blobs, not copies of them. OpenCV runs the layers up to the last
    // one the wanted outputs need (the converter puts each output's own layers after those of
    // the outputs listed before it).
    std::vector<std::vector<cv::Mat>> blobs;
    net_.forward(blobs, wanted);
    std::vector<cv::Mat> outputs;
    for (const std::vector<cv::Mat>& blob : blobs) {
      CV_Assert(blob.size() == 1);
      outputs.push_back(blob.front());
    }
    return outputs;
  }

 private:
  cv::dnn::Net net_;
};

}  // namespace

std::unique_ptr<NetworkEngine> makeOpenCVEngine(const std::string& path) {
  return std::make_unique<OpenCVEngine>(path);
}

}  // namespace coreml_detail
