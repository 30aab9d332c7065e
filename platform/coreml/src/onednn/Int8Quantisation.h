// int8 for the oneDNN engine's convolutions: the activation ranges calibrated on real frames
// (kept beside the network in its compiled-model folder), and how a convolution's input and
// weights are quantised from them.
#pragma once

#include <cstdint>
#include <map>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace coreml_detail::onednn {

// The name of the ranges' file in a compiled-model folder.
inline constexpr const char* kInt8RangesFile = "int8_ranges.json";

struct ActivationRange {
  float low = 0;
  float high = 0;
};

// The range each convolution input took over the calibration frames, by tensor name.
class ActivationRanges {
 public:
  // Widens the range of `name` to hold every value of `tensor` (float).
  void widen(const std::string& name, const cv::Mat& tensor);
  const ActivationRange* find(const std::string& name) const;
  bool empty() const { return ranges_.empty(); }

  // JSON: {"ranges": {"name": [low, high], ...}}. read throws std::runtime_error naming the file.
  static ActivationRanges read(const std::string& path);
  void write(const std::string& path) const;

 private:
  std::map<std::string, ActivationRange> ranges_;
};

// How an activation is held in 8 bits: unsigned when it is never negative, else signed and
// symmetric (zero stays exactly zero, so the convolutions' padding needs no zero point).
struct ActivationQuantisation {
  bool isUnsigned = false;
  float scale = 1;  // value = scale * quantised
};
ActivationQuantisation activationQuantisation(const ActivationRange& range);

// Weights quantised symmetrically per output channel: [out][in per group][kh][kw], groups
// stacked along the outputs.
struct QuantisedWeights {
  std::vector<int8_t> values;
  std::vector<float> scales;  // per output channel: weight = scale * quantised
};
QuantisedWeights quantiseWeights(const std::vector<float>& weights, int64_t outputs);

}  // namespace coreml_detail::onednn
