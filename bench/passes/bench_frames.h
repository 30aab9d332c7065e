// Test frames for the pass benchmarks: 1920 x 1080 images in each texture format and host
// layout, held both as textures and as OpenCV matrices over the same values.
#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

#include "ae/world.h"
#include "metal/Metal.h"

inline constexpr int kFrameWidth = 1920;
inline constexpr int kFrameHeight = 1080;

struct TextureFormat {
  const char* name;  // RGBA8, RGBA16F, RGBA32F
  MTLPixelFormat pixelFormat;
  int cvType;  // the same texels as an OpenCV matrix
};
const std::vector<TextureFormat>& textureFormats();

struct HostLayoutSpec {
  const char* name;  // ae8 ... bgra32
  uint32_t code;     // host pixel-format code
  int cvType;
  const TextureFormat& format;
};
const std::vector<HostLayoutSpec>& hostLayouts();

// A random matte-like image of that OpenCV type (values 0..1 for floats and half floats,
// the full range for bytes, 0..32768 for 16-bit host channels).
cv::Mat randomImage(int cvType, uint64_t seed);

// A texture of the engine's kind (managed storage) holding the image's texels.
MTLTextureRef textureHolding(const MTLDeviceRef& device, const TextureFormat& format, const cv::Mat& image);

// A host world over the matrix's pixels.
PF_EffectWorld worldOver(cv::Mat& image);
