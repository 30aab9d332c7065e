// Colour spaces as tags. Rendering does no colour management: values pass through unchanged
// whatever the source and destination spaces are.
#pragma once

#include <memory>
#include <string>
#include <utility>

class CGColorSpace {
 public:
  explicit CGColorSpace(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

using CGColorSpaceRef = std::shared_ptr<const CGColorSpace>;

inline constexpr const char* kCGColorSpaceDeviceRGB = "kCGColorSpaceDeviceRGB";
inline constexpr const char* kCGColorSpaceSRGB = "kCGColorSpaceSRGB";

CGColorSpaceRef CGColorSpaceCreateDeviceRGB();
// Null for a name this layer does not know.
CGColorSpaceRef CGColorSpaceCreateWithName(const std::string& name);
