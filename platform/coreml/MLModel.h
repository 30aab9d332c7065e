// Compiled models: a folder holding a network and the description of its features (see
// README.md beside this file), loaded once per process and run on the CPU.
#pragma once

#include <memory>

#include "coreml/MLFeatureValue.h"
#include "coreml/MLModelDescription.h"
#include "foundation/NSError.h"
#include "foundation/NSURL.h"

inline constexpr const char* MLModelErrorDomain = "com.apple.CoreML";
enum MLModelError : long { MLModelErrorGeneric = 0, MLModelErrorFeatureType = 1, MLModelErrorIO = 3 };

// Settings of a load. The defaults are the only settings: the network runs on the CPU.
class MLModelConfiguration {};
using MLModelConfigurationRef = std::shared_ptr<MLModelConfiguration>;

class MLModel;
using MLModelRef = std::shared_ptr<MLModel>;

namespace coreml_detail {
struct PreparedNetwork;
}

class MLModel {
 public:
  // The model in the compiled-model folder at `url`; null and an error naming the file when
  // the folder is missing, its description is broken or its network does not match the
  // description. Loading a folder already loaded in this process reuses the prepared network
  // (unless its files changed), so a repeated load is cheap.
  static MLModelRef modelWithContentsOfURL(const NSURLRef& url, const MLModelConfigurationRef& configuration,
                                           NSErrorRef* error);

  const MLModelDescriptionRef& modelDescription() const;

  // Runs the network on `input`. Optional multi-array inputs that the provider leaves out are
  // fed as zeros. Image outputs come as pixel buffers in the format the description names,
  // multi-arrays as float32. Safe to call from several threads.
  MLFeatureProviderRef predictionFromFeatures(const MLFeatureProvider& input, NSErrorRef* error) const;

  explicit MLModel(std::shared_ptr<coreml_detail::PreparedNetwork> network);

 private:
  std::shared_ptr<coreml_detail::PreparedNetwork> network_;
};
