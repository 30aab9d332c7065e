// The activation ranges of a network's convolution inputs, calibrated on real frames and kept
// beside the network in its compiled-model folder, for the oneDNN engine's int8.
#pragma once

#include <map>
#include <opencv2/core.hpp>
#include <set>
#include <string>
#include <vector>

namespace coreml_detail::onednn {

// The name of the ranges' file in a compiled-model folder.
inline constexpr const char* kInt8RangesFile = "int8_ranges.json";

// The least and the largest value each channel of a tensor took.
struct ActivationRange {
  std::vector<float> low;
  std::vector<float> high;
};

// The range each convolution input took over the calibration frames, by tensor name.
class ActivationRanges {
 public:
  // Widens the range of `name` to hold every value of `tensor`, a [1, C, H, W] float tensor.
  void widen(const std::string& name, const cv::Mat& tensor);
  // The ranges of `names` alone.
  ActivationRanges only(const std::set<std::string>& names) const;
  const ActivationRange* find(const std::string& name) const;
  bool empty() const { return ranges_.empty(); }

  // JSON: {"ranges": {"name": {"low": [...], "high": [...]}, ...}}, a value a channel. read
  // throws std::runtime_error naming the file.
  static ActivationRanges read(const std::string& path);
  void write(const std::string& path) const;

 private:
  std::map<std::string, ActivationRange> ranges_;
};

}  // namespace coreml_detail::onednn
