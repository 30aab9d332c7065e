// int8 for the oneDNN engine's convolutions: how a convolution's input and weights are
// quantised from the input's calibrated range.
#pragma once

#include <cstdint>
#include <vector>

#include "ActivationRanges.h"

namespace coreml_detail::onednn {

// How a convolution's input is held in 8 bits: each channel divided by its own divisor (the
// weights multiplied by it, which leaves the convolution's result as it was), so that channels
// of very different reach, as a concatenation has, share one scale; unsigned when no channel is
// ever negative, else signed and symmetric (zero stays exactly zero, so the padding needs no zero
// point).
struct ActivationQuantisation {
  bool isUnsigned = false;
  float scale = 1;              // input / divisor = scale * quantised
  std::vector<float> divisors;  // per input channel
};
ActivationQuantisation activationQuantisation(const ActivationRange& range);

// Weights [out][in per group][kh][kw] (groups stacked along the outputs) multiplied by the input
// channels' divisors and quantised symmetrically per output channel.
struct QuantisedWeights {
  std::vector<int8_t> values;
  std::vector<float> scales;  // per output channel: weight * divisor = scale * quantised
};
QuantisedWeights quantiseWeights(const std::vector<float>& weights, int64_t outputs, int64_t groups,
                                 const std::vector<float>& divisors);

}  // namespace coreml_detail::onednn
