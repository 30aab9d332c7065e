// The interface of the compiled matting model my_model_1920x1080_V1: a 1920 x 1080 frame "src"
// and the optional recurrent state "r1i".."r4i" in; the foreground "fgr", the alpha matte
// "pha" and the next state "r1o".."r4o" out.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "coreml/MLModel.h"
#include "foundation/NSError.h"
#include "foundation/NSURL.h"

class my_model_1920x1080_V1Input : public MLFeatureProvider {
 public:
  // A null state is absent: the input then offers no value under its name.
  my_model_1920x1080_V1Input(CVPixelBufferRef src, MLMultiArrayRef r1i, MLMultiArrayRef r2i, MLMultiArrayRef r3i,
                             MLMultiArrayRef r4i);

  std::set<std::string> featureNames() const override;
  MLFeatureValueRef featureValueForName(const std::string& featureName) const override;

  CVPixelBufferRef src;
  MLMultiArrayRef r1i;
  MLMultiArrayRef r2i;
  MLMultiArrayRef r3i;
  MLMultiArrayRef r4i;
};

class my_model_1920x1080_V1Output : public MLFeatureProvider {
 public:
  // Takes the features a prediction gave.
  explicit my_model_1920x1080_V1Output(MLFeatureProviderRef features);

  std::set<std::string> featureNames() const override;
  MLFeatureValueRef featureValueForName(const std::string& featureName) const override;

  CVPixelBufferRef fgr;
  CVPixelBufferRef pha;
  MLMultiArrayRef r1o;
  MLMultiArrayRef r2o;
  MLMultiArrayRef r3o;
  MLMultiArrayRef r4o;

 private:
  MLFeatureProviderRef features_;
};

class my_model_1920x1080_V1 {
 public:
  // The compiled model among the resources of the bundle this class lives in; null, and an
  // error-level line in the platform log, when it is not there.
  static NSURLRef URLOfModelInThisBundle();
  // Null and an error when the model cannot be loaded.
  static std::shared_ptr<my_model_1920x1080_V1> initWithContentsOfURL(const NSURLRef& url,
                                                                      const MLModelConfigurationRef& configuration,
                                                                      NSErrorRef* error);

  const MLModelRef& model() const { return model_; }

  // Null and an error when the prediction fails.
  std::shared_ptr<my_model_1920x1080_V1Output> predictionFromFeatures(const my_model_1920x1080_V1Input& input,
                                                                      NSErrorRef* error) const;
  std::shared_ptr<my_model_1920x1080_V1Output> predictionFromSrc(CVPixelBufferRef src, MLMultiArrayRef r1i,
                                                                 MLMultiArrayRef r2i, MLMultiArrayRef r3i,
                                                                 MLMultiArrayRef r4i, NSErrorRef* error) const;

  explicit my_model_1920x1080_V1(MLModelRef model) : model_(std::move(model)) {}

 private:
  MLModelRef model_;
};
