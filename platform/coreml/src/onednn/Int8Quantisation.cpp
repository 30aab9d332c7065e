/*
 * Turns a calibrated range into 8-bit scales for a convolution's input, then quantises the weights
 * to match. The divisors from activationQuantisation must be passed to quantiseWeights, because
 * dividing the input and multiplying the weights cancel out only when both use the same ones.
 */
#include "Int8Quantisation.h"

#include <algorithm>
#include <cmath>

namespace coreml_detail::onednn {
namespace {

// How far the divisors follow each channel's reach: 0 leaves one scale for the tensor, 1 gives
// each channel its own and moves the whole spread into the weights; halfway measured best.
constexpr float kMigration = 0.5f;

}  // namespace

ActivationQuantisation activationQuantisation(const ActivationRange& range) {
  ActivationQuantisation q;
  q.isUnsigned = *std::min_element(range.low.begin(), range.low.end()) >= 0;
  float reach = 0;
  // Channels reaching 4 and 100 get divisors 2 and 10, which leaves reaches of 2 and 10. Unsigned,
  // the scale is 10 / 255, so 100 becomes 255 and 4 becomes 51; one scale for the plain values
  // would leave 4 with about 10 steps.
  for (std::size_t c = 0; c < range.low.size(); ++c) {
    const float channelReach = std::max(std::abs(range.low[c]), std::abs(range.high[c]));
    // A channel that was zero throughout gets divisor 1, which avoids a division by zero here and
    // in the weights.
    const float divisor = channelReach > 0 ? std::pow(channelReach, kMigration) : 1.0f;
    q.divisors.push_back(divisor);
    reach = std::max(reach, channelReach / divisor);
  }
  q.scale = reach > 0 ? reach / (q.isUnsigned ? 255.0f : 127.0f) : 1.0f;
  return q;
}

QuantisedWeights quantiseWeights(const std::vector<float>& weights, int64_t outputs, int64_t groups,
                                 const std::vector<float>& divisors) {
  QuantisedWeights q;
  const std::size_t perOutput = weights.size() / std::size_t(outputs);
  const std::size_t inputsPerGroup = divisors.size() / std::size_t(groups);
  const std::size_t kernel = perOutput / inputsPerGroup;
  const std::size_t outputsPerGroup = std::size_t(outputs / groups);
  std::vector<float> scaled(weights.size());
  for (std::size_t i = 0; i < weights.size(); ++i) {
    // Finds the input channel of weight i. With 4 inputs, 2 groups, 6 outputs and 3 x 3 kernels,
    // perOutput is 18; weight 85 belongs to output 4 in group 1, and 13 / 9 gives its second
    // input, channel 3.
    const std::size_t o = i / perOutput, input = (o / outputsPerGroup) * inputsPerGroup + (i % perOutput) / kernel;
    scaled[i] = weights[i] * divisors[input];
  }
  q.values.resize(weights.size());
  q.scales.resize(std::size_t(outputs));
  for (std::size_t o = 0; o < std::size_t(outputs); ++o) {
    const auto first = scaled.begin() + long(o * perOutput), last = first + long(perOutput);
    float reach = 0;
    for (auto w = first; w != last; ++w) reach = std::max(reach, std::abs(*w));
    const float scale = reach > 0 ? reach / 127.0f : 1.0f;
    q.scales[o] = scale;
    // With a reach of 1.27 the scale is 0.01 and a weight of -0.5 becomes -50. The clamp keeps
    // rounding in the division from passing 127; -128 is not used, so the range is symmetric.
    std::transform(first, last, q.values.begin() + long(o * perOutput),
                   [scale](float w) { return int8_t(std::lround(std::clamp(w / scale, -127.0f, 127.0f))); });
  }
  return q;
}

}  // namespace coreml_detail::onednn
