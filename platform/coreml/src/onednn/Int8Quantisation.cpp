#include "Int8Quantisation.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace coreml_detail::onednn {

void ActivationRanges::widen(const std::string& name, const cv::Mat& tensor) {
  double low = 0, high = 0;
  cv::minMaxIdx(tensor.reshape(1, 1), &low, &high);
  auto [it, added] = ranges_.try_emplace(name, ActivationRange{float(low), float(high)});
  if (!added) {
    it->second.low = std::min(it->second.low, float(low));
    it->second.high = std::max(it->second.high, float(high));
  }
}

const ActivationRange* ActivationRanges::find(const std::string& name) const {
  auto it = ranges_.find(name);
  return it == ranges_.end() ? nullptr : &it->second;
}

ActivationRanges ActivationRanges::read(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(path + ": cannot be read");
  ActivationRanges ranges;
  try {
    const auto json = nlohmann::json::parse(in);
    for (const auto& [name, pair] : json.at("ranges").items()) {
      const ActivationRange range{pair.at(0).get<float>(), pair.at(1).get<float>()};
      if (!(range.low <= range.high)) throw std::runtime_error("the range of " + name + " is empty");
      ranges.ranges_[name] = range;
    }
  } catch (const std::exception& e) {
    throw std::runtime_error(path + ": " + e.what());
  }
  return ranges;
}

void ActivationRanges::write(const std::string& path) const {
  nlohmann::json ranges = nlohmann::json::object();
  for (const auto& [name, range] : ranges_) ranges[name] = {range.low, range.high};
  std::ofstream out(path);
  out << nlohmann::json{{"ranges", ranges}}.dump(1) << '\n';
  if (!out) throw std::runtime_error(path + ": cannot be written");
}

ActivationQuantisation activationQuantisation(const ActivationRange& range) {
  ActivationQuantisation q;
  q.isUnsigned = range.low >= 0;
  const float reach = std::max(std::abs(range.low), std::abs(range.high));
  q.scale = reach > 0 ? reach / (q.isUnsigned ? 255.0f : 127.0f) : 1.0f;
  return q;
}

QuantisedWeights quantiseWeights(const std::vector<float>& weights, int64_t outputs) {
  QuantisedWeights q;
  const std::size_t perOutput = weights.size() / std::size_t(outputs);
  q.values.resize(weights.size());
  q.scales.resize(std::size_t(outputs));
  for (std::size_t o = 0; o < std::size_t(outputs); ++o) {
    const auto first = weights.begin() + long(o * perOutput), last = first + long(perOutput);
    float reach = 0;
    for (auto w = first; w != last; ++w) reach = std::max(reach, std::abs(*w));
    const float scale = reach > 0 ? reach / 127.0f : 1.0f;
    q.scales[o] = scale;
    std::transform(first, last, q.values.begin() + long(o * perOutput),
                   [scale](float w) { return int8_t(std::lround(std::clamp(w / scale, -127.0f, 127.0f))); });
  }
  return q;
}

}  // namespace coreml_detail::onednn
