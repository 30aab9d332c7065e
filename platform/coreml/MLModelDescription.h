// What a model takes and gives: its features with their types and constraints.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "coreml/MLFeatureValue.h"
#include "coreml/MLMultiArray.h"
#include "corevideo/CVPixelBuffer.h"

// The exact size an image must have. For inputs the format only names the usual layout:
// imageToTensor() takes both 32BGRA and 32RGBA, whichever stands here.
struct MLImageConstraint {
  long pixelsWide = 0;
  long pixelsHigh = 0;
  OSType pixelFormatType = 0;
};

struct MLMultiArrayConstraint {
  std::vector<long> shape;
  MLMultiArrayDataType dataType = MLMultiArrayDataType::Float32;
};

struct MLFeatureDescription {
  std::string name;
  // Decides which of the two constraints below is filled in; the other keeps its defaults.
  MLFeatureType type = MLFeatureType::Invalid;
  // The description reader accepts this for multi-array inputs only.
  bool isOptional = false;
  MLImageConstraint imageConstraint;            // for images
  MLMultiArrayConstraint multiArrayConstraint;  // for multi-arrays
};

using MLFeatureDescriptionRef = std::shared_ptr<const MLFeatureDescription>;

struct MLModelDescription {
  std::map<std::string, MLFeatureDescriptionRef> inputDescriptionsByName;
  std::map<std::string, MLFeatureDescriptionRef> outputDescriptionsByName;
};

using MLModelDescriptionRef = std::shared_ptr<const MLModelDescription>;
