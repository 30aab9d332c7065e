// Feature values (an image as a pixel buffer, or a multi-array) and the providers that hand
// them to a model by name.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "coreml/MLMultiArray.h"
#include "corevideo/CVPixelBuffer.h"
#include "foundation/NSError.h"

enum class MLFeatureType { Invalid = 0, Image = 4, MultiArray = 5 };

class MLFeatureValue;
using MLFeatureValueRef = std::shared_ptr<MLFeatureValue>;

class MLFeatureValue {
 public:
  static MLFeatureValueRef featureValueWithPixelBuffer(CVPixelBufferRef value);
  static MLFeatureValueRef featureValueWithMultiArray(MLMultiArrayRef value);

  MLFeatureType type() const { return type_; }
  // The image; null unless type() is Image.
  const CVPixelBufferRef& imageBufferValue() const { return image_; }
  // The array; null unless type() is MultiArray.
  const MLMultiArrayRef& multiArrayValue() const { return array_; }

  MLFeatureValue(CVPixelBufferRef image, MLMultiArrayRef array);

 private:
  MLFeatureType type_;
  CVPixelBufferRef image_;
  MLMultiArrayRef array_;
};

// Anything that offers feature values by name. An input left out (an optional feature that is
// absent) is simply not among featureNames() and has no value.
class MLFeatureProvider {
 public:
  virtual ~MLFeatureProvider() = default;
  virtual std::set<std::string> featureNames() const = 0;
  // The value of `featureName`, or null when the provider has none.
  virtual MLFeatureValueRef featureValueForName(const std::string& featureName) const = 0;
};

using MLFeatureProviderRef = std::shared_ptr<MLFeatureProvider>;

class MLDictionaryFeatureProvider : public MLFeatureProvider {
 public:
  // An error and null when a value is null.
  static std::shared_ptr<MLDictionaryFeatureProvider> initWithDictionary(
      std::map<std::string, MLFeatureValueRef> dictionary, NSErrorRef* error);

  std::set<std::string> featureNames() const override;
  MLFeatureValueRef featureValueForName(const std::string& featureName) const override;

  explicit MLDictionaryFeatureProvider(std::map<std::string, MLFeatureValueRef> dictionary);

 private:
  std::map<std::string, MLFeatureValueRef> dictionary_;
};
