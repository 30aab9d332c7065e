// Reads the description of a compiled-model folder (README.md beside the headers).
#pragma once

#include <map>
#include <stdexcept>
#include <string>

#include "coreml/MLModelDescription.h"

namespace coreml_detail {

// How an image feature maps to a network tensor of shape [1, C, H, W]:
// tensor = pixel * scale + bias on the way in, pixel = tensor * scale + bias on the way out.
struct ImageMapping {
  std::string channels;  // "RGB", "BGR" or "L"
  float scale = 1.0f;
  float bias = 0.0f;
};

struct CompiledModelFolder {
  std::string networkPath;
  MLModelDescription description;
  std::map<std::string, ImageMapping> images;  // by feature name
};

// A description that cannot be used; the message names the file.
struct DescriptionError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

CompiledModelFolder readCompiledModelFolder(const std::string& folder);

}  // namespace coreml_detail
