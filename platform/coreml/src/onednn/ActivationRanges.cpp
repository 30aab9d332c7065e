/*
 * Gathers, stores and looks up the least and greatest value per channel of named tensors. widen
 * grows a range over successive tensors, write and read carry the ranges through JSON, and find
 * serves them by tensor name.
 */
#include "ActivationRanges.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace coreml_detail::onednn {

// The first tensor of a name fixes its channel count; a later one with another count is refused. A
// channel that held -1 to 2 and now sees 0 to 5 ends with -1 to 5.
void ActivationRanges::widen(const std::string& name, const cv::Mat& tensor) {
  if (tensor.dims != 4 || tensor.type() != CV_32F || !tensor.isContinuous()) {
    throw std::invalid_argument("the range of " + name + " is taken of a [1, C, H, W] float tensor");
  }
  const int channels = tensor.size[1], plane = tensor.size[2] * tensor.size[3];
  ActivationRange& range = ranges_[name];
  if (range.low.empty()) {
    // Infinities the wrong way round, so that the first values seen replace both sides.
    range.low.assign(std::size_t(channels), INFINITY);
    range.high.assign(std::size_t(channels), -INFINITY);
  }
  if (range.low.size() != std::size_t(channels)) throw std::invalid_argument(name + " changed its channels");
  for (int c = 0; c < channels; ++c) {
    // Channels lie one after another as whole planes, so channel c starts c * H * W floats in;
    // this is why the tensor must be continuous.
    const float* values = tensor.ptr<float>() + std::size_t(c) * std::size_t(plane);
    const auto [low, high] = std::minmax_element(values, values + plane);
    range.low[std::size_t(c)] = std::min(range.low[std::size_t(c)], *low);
    range.high[std::size_t(c)] = std::max(range.high[std::size_t(c)], *high);
  }
}

ActivationRanges ActivationRanges::only(const std::set<std::string>& names) const {
  ActivationRanges some;
  for (const auto& [name, range] : ranges_) {
    // A name without a range is left out silently.
    if (names.count(name)) some.ranges_.emplace(name, range);
  }
  return some;
}

// The pointer leads into this object's map: widening other names leaves it valid, destroying the
// object does not.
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
    for (const auto& [name, entry] : json.at("ranges").items()) {
      ActivationRange range{entry.at("low").get<std::vector<float>>(), entry.at("high").get<std::vector<float>>()};
      if (range.low.empty() || range.low.size() != range.high.size()) {
        throw std::runtime_error("the range of " + name + " has no channels or unequal sides");
      }
      for (std::size_t c = 0; c < range.low.size(); ++c) {
        // Written as a negation so that a NaN on either side is refused too.
        if (!(range.low[c] <= range.high[c])) throw std::runtime_error("the range of " + name + " is empty");
      }
      ranges.ranges_[name] = std::move(range);
    }
  } catch (const std::exception& e) {
    // Also catches the errors thrown above, so that parse errors, missing keys and bad ranges
    // alike carry the file's path.
    throw std::runtime_error(path + ": " + e.what());
  }
  return ranges;
}

void ActivationRanges::write(const std::string& path) const {
  nlohmann::json ranges = nlohmann::json::object();
  for (const auto& [name, range] : ranges_) ranges[name] = {{"low", range.low}, {"high", range.high}};
  std::ofstream out(path);
  out << nlohmann::json{{"ranges", ranges}}.dump() << '\n';
  // A file that could not be opened is reported here as well, since its stream has been in a
  // failed state from the start.
  if (!out) throw std::runtime_error(path + ": cannot be written");
}

}  // namespace coreml_detail::onednn
