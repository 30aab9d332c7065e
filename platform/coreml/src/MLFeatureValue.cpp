/*
 * Wraps an image or a multi-array as a feature value and groups such values by name for a model to
 * read. The factories answer null with null, and initWithDictionary() refuses null values, so a
 * provider made through it returns null only for a name it lacks.
 */
#include "coreml/MLFeatureValue.h"

#include "coreml/MLModel.h"

// type_ must be declared ahead of the other two members: members are initialised in declaration
// order, and the moves empty the parameters it tests. If both are given, the type is Image.
MLFeatureValue::MLFeatureValue(CVPixelBufferRef image, MLMultiArrayRef array)
    : type_(image   ? MLFeatureType::Image
            : array ? MLFeatureType::MultiArray
                    : MLFeatureType::Invalid),
      image_(std::move(image)),
      array_(std::move(array)) {}

MLFeatureValueRef MLFeatureValue::featureValueWithPixelBuffer(CVPixelBufferRef value) {
  return value ? std::make_shared<MLFeatureValue>(std::move(value), nullptr) : nullptr;
}

MLFeatureValueRef MLFeatureValue::featureValueWithMultiArray(MLMultiArrayRef value) {
  return value ? std::make_shared<MLFeatureValue>(nullptr, std::move(value)) : nullptr;
}

MLDictionaryFeatureProvider::MLDictionaryFeatureProvider(std::map<std::string, MLFeatureValueRef> dictionary)
    : dictionary_(std::move(dictionary)) {}

std::shared_ptr<MLDictionaryFeatureProvider> MLDictionaryFeatureProvider::initWithDictionary(
    std::map<std::string, MLFeatureValueRef> dictionary, NSErrorRef* error) {
  // Stops at the first null in name order; an empty dictionary passes.
  for (const auto& [name, value] : dictionary) {
    if (!value) {
      NSErrorAssign(error, NSError::errorWithDomain(MLModelErrorDomain, MLModelErrorFeatureType,
                                                    "feature \"" + name + "\" has no value"));
      return nullptr;
    }
  }
  return std::make_shared<MLDictionaryFeatureProvider>(std::move(dictionary));
}

std::set<std::string> MLDictionaryFeatureProvider::featureNames() const {
  std::set<std::string> names;
  for (const auto& [name, _] : dictionary_) names.insert(name);
  return names;
}

MLFeatureValueRef MLDictionaryFeatureProvider::featureValueForName(const std::string& featureName) const {
  auto it = dictionary_.find(featureName);
  return it == dictionary_.end() ? nullptr : it->second;
}
