// A prediction's outputs as feature values whose contents are computed when they are read.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "PreparedNetwork.h"
#include "coreml/MLFeatureValue.h"

namespace coreml_detail {

// Runs the network on `inputs` for the outputs the network's demand names and returns every
// output by name. The others are computed from the same inputs, which the values keep, when they
// are first read (a lock of an image's buffer, a multi-array's data), and never if they are not.
// The caller holds the network's mutex. Throws a FeatureError or cv::Exception.
std::map<std::string, MLFeatureValueRef> predict(const std::shared_ptr<PreparedNetwork>& network,
                                                 std::shared_ptr<const InputTensors> inputs);

}  // namespace coreml_detail
