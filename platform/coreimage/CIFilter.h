// Named filters with image inputs. The one filter this layer knows is
// "CISourceAtopCompositing": the input image over the background image wherever the
// background is, the result taking the background's extent and alpha.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "coreimage/CIImage.h"

inline constexpr const char* kCIInputImageKey = "inputImage";
inline constexpr const char* kCIInputBackgroundImageKey = "inputBackgroundImage";

class CIFilter;
using CIFilterRef = std::shared_ptr<CIFilter>;

class CIFilter {
 public:
  // Null for a name this layer does not know.
  static CIFilterRef filterWithName(const std::string& name);

  const std::string& name() const { return name_; }
  // Sets (or with null clears) the input `key`.
  void setValue(CIImageRef value, const std::string& key);
  CIImageRef valueForKey(const std::string& key) const;
  // The filtered image; null while an input is missing.
  CIImageRef outputImage() const;

  explicit CIFilter(std::string name) : name_(std::move(name)) {}

 private:
  std::string name_;
  std::map<std::string, CIImageRef> inputs_;
};
