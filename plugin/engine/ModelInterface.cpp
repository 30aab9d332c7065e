/*
 * Wraps a compiled Core ML matting model in typed input and output objects, and finds that model
 * inside the plug-in's own bundle. A caller gets the URL, loads the model from it, then predicts;
 * predictionFromSrc packs its arguments into an input object and hands over to
 * predictionFromFeatures. Core ML pulls the values out of the input by name, and the result is
 * unpacked once into the output's fields. Failures travel as null pointers, with details in the
 * caller's error object where one is passed.
 */
#include "engine/ModelInterface.h"

#include <dlfcn.h>

#include <filesystem>

#include "foundation/NSLog.h"

namespace {

constexpr const char* kModelResource = "my_model_1920x1080_V1.mlmodelc";

// Passes null on as null, so that an absent image reads as a missing feature instead of a feature
// wrapped round nothing.
MLFeatureValueRef imageValue(const CVPixelBufferRef& image) {
  return image ? MLFeatureValue::featureValueWithPixelBuffer(image) : nullptr;
}

MLFeatureValueRef arrayValue(const MLMultiArrayRef& array) {
  return array ? MLFeatureValue::featureValueWithMultiArray(array) : nullptr;
}

// Null when the provider is null or has no feature of that name, so the output constructor needs
// no checks of its own.
CVPixelBufferRef imageNamed(const MLFeatureProviderRef& features, const char* name) {
  const MLFeatureValueRef value = features ? features->featureValueForName(name) : nullptr;
  return value ? value->imageBufferValue() : nullptr;
}

MLMultiArrayRef arrayNamed(const MLFeatureProviderRef& features, const char* name) {
  const MLFeatureValueRef value = features ? features->featureValueForName(name) : nullptr;
  return value ? value->multiArrayValue() : nullptr;
}

// The bundle folder of the shared object this code is linked into: its executable sits in
// <bundle>/Contents/MacOS/. Empty when the code is not inside a bundle.
std::filesystem::path thisBundle() {
  Dl_info info{};
  // Looks up the address of this very function, which gives the path of the binary containing it;
  // the main executable's path would name the host application.
  if (dladdr(reinterpret_cast<const void*>(&thisBundle), &info) == 0 || info.dli_fname == nullptr) return {};
  const std::filesystem::path executable = std::filesystem::absolute(info.dli_fname);
  const std::filesystem::path macos = executable.parent_path();
  // Both folder names must match. For /P/X.plugin/Contents/MacOS/X the result is /P/X.plugin.
  if (macos.filename() != "MacOS" || macos.parent_path().filename() != "Contents") return {};
  return macos.parent_path().parent_path();
}

}  // namespace

my_model_1920x1080_V1Input::my_model_1920x1080_V1Input(CVPixelBufferRef src_, MLMultiArrayRef r1i_,
                                                       MLMultiArrayRef r2i_, MLMultiArrayRef r3i_, MLMultiArrayRef r4i_)
    : src(std::move(src_)), r1i(std::move(r1i_)), r2i(std::move(r2i_)), r3i(std::move(r3i_)), r4i(std::move(r4i_)) {}

std::set<std::string> my_model_1920x1080_V1Input::featureNames() const {
  // The frame is listed even when it is null, while a state is listed only when present. With r1i
  // alone set, the names are src and r1i.
  std::set<std::string> names = {"src"};
  if (r1i) names.insert("r1i");
  if (r2i) names.insert("r2i");
  if (r3i) names.insert("r3i");
  if (r4i) names.insert("r4i");
  return names;
}

MLFeatureValueRef my_model_1920x1080_V1Input::featureValueForName(const std::string& featureName) const {
  if (featureName == "src") return imageValue(src);
  if (featureName == "r1i") return arrayValue(r1i);
  if (featureName == "r2i") return arrayValue(r2i);
  if (featureName == "r3i") return arrayValue(r3i);
  if (featureName == "r4i") return arrayValue(r4i);
  return nullptr;
}

// Members are initialised in the order of their declaration, where features_ comes last. The
// lookups above it therefore still see the parameter before it is moved away; declaring features_
// earlier would leave every field null.
my_model_1920x1080_V1Output::my_model_1920x1080_V1Output(MLFeatureProviderRef features)
    : fgr(imageNamed(features, "fgr")),
      pha(imageNamed(features, "pha")),
      r1o(arrayNamed(features, "r1o")),
      r2o(arrayNamed(features, "r2o")),
      r3o(arrayNamed(features, "r3o")),
      r4o(arrayNamed(features, "r4o")),
      features_(std::move(features)) {}

std::set<std::string> my_model_1920x1080_V1Output::featureNames() const {
  return features_ ? features_->featureNames() : std::set<std::string>{};
}

// Asks the original provider, not the public fields, so changing a field does not change what is
// returned here.
MLFeatureValueRef my_model_1920x1080_V1Output::featureValueForName(const std::string& featureName) const {
  return features_ ? features_->featureValueForName(featureName) : nullptr;
}

NSURLRef my_model_1920x1080_V1::URLOfModelInThisBundle() {
  const std::filesystem::path bundle = thisBundle();
  std::error_code error;
  const std::filesystem::path model = bundle / "Contents" / "Resources" / kModelResource;
  // The empty check matters because an empty path joined with Contents is relative and would be
  // searched for in the working directory. A compiled model is a folder, hence is_directory; the
  // error_code overload reports trouble as false instead of throwing.
  if (bundle.empty() || !std::filesystem::is_directory(model, error)) {
    NSLog("Could not load my_model_1920x1080_V1.mlmodelc in the bundle resource");
    return nullptr;
  }
  return NSURL::fileURLWithPath(model.string());
}

std::shared_ptr<my_model_1920x1080_V1> my_model_1920x1080_V1::initWithContentsOfURL(
    const NSURLRef& url, const MLModelConfigurationRef& configuration, NSErrorRef* error) {
  // The error pointer goes straight to Core ML, which fills it in; nothing is added here when
  // loading fails.
  MLModelRef model = MLModel::modelWithContentsOfURL(url, configuration, error);
  return model ? std::make_shared<my_model_1920x1080_V1>(std::move(model)) : nullptr;
}

std::shared_ptr<my_model_1920x1080_V1Output> my_model_1920x1080_V1::predictionFromFeatures(
    const my_model_1920x1080_V1Input& input, NSErrorRef* error) const {
  MLFeatureProviderRef features = model_->predictionFromFeatures(input, error);
  // An output object exists only for a prediction that succeeded, but its single fields can still
  // be null if a feature is absent.
  return features ? std::make_shared<my_model_1920x1080_V1Output>(std::move(features)) : nullptr;
}

std::shared_ptr<my_model_1920x1080_V1Output> my_model_1920x1080_V1::predictionFromSrc(
    CVPixelBufferRef src, MLMultiArrayRef r1i, MLMultiArrayRef r2i, MLMultiArrayRef r3i, MLMultiArrayRef r4i,
    NSErrorRef* error) const {
  // The input is a temporary that lives until the call returns, which is long enough because the
  // prediction is synchronous.
  return predictionFromFeatures(
      my_model_1920x1080_V1Input(std::move(src), std::move(r1i), std::move(r2i), std::move(r3i), std::move(r4i)),
      error);
}
