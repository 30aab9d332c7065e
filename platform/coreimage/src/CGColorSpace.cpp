/*
 * Creates a new tag object on each successful call, so equal spaces must be compared by name, not
 * by pointer.
 */
#include "coreimage/CGColorSpace.h"

CGColorSpaceRef CGColorSpaceCreateDeviceRGB() { return std::make_shared<const CGColorSpace>(kCGColorSpaceDeviceRGB); }

CGColorSpaceRef CGColorSpaceCreateWithName(const std::string& name) {
  if (name != kCGColorSpaceDeviceRGB && name != kCGColorSpaceSRGB) return nullptr;
  return std::make_shared<const CGColorSpace>(name);
}
