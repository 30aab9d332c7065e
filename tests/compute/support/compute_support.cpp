/*
 * Moves float images into and out of textures of three formats, and turns stray validation
 * messages into test failures. upload encodes each channel and download decodes it, while
 * storedPixels applies the same rounding without a texture, so expected values can be compared
 * exactly. Messages collect under a mutex from SetUp on; a test that provokes one must call
 * takeReports, because TearDown fails the test for whatever is left.
 */
#include "support/compute_support.h"

#include <cmath>
#include <cstring>
#include <random>
#include <utility>

namespace {

std::size_t bytesPerTexel(MTLPixelFormat format) { return MTLPixelFormatBytesPerTexel(format); }

// Precision is lost in the cast: 0.1 becomes 0.09997559. The memcpy then reads the bits without
// breaking the aliasing rules.
uint16_t toHalf(float v) {
  const auto h = static_cast<_Float16>(v);
  uint16_t bits;
  std::memcpy(&bits, &h, sizeof bits);
  return bits;
}

float fromHalf(uint16_t bits) {
  _Float16 h;
  std::memcpy(&h, &bits, sizeof h);
  return static_cast<float>(h);
}

// NaN becomes 0 and values outside 0 to 1 are clamped before scaling. Ties go to the even byte in
// the default rounding mode: 0.5 gives 127.5, stored as 128.
uint8_t toUnorm8(float v) {
  const float held = std::isnan(v) ? 0.0f : std::fmin(std::fmax(v, 0.0f), 1.0f);
  return static_cast<uint8_t>(std::nearbyint(held * 255.0f));
}

}  // namespace

void ComputeTest::SetUp() {
  MTLSetValidationEnabled(true);
  MTLSetValidationHandler([this](const std::string& message) {
    const std::lock_guard lock(mutex_);
    reports_.push_back(message);
  });
}

void ComputeTest::TearDown() {
  // The handler captures this fixture, so it has to be replaced before the fixture is destroyed.
  MTLSetValidationHandler({});
  const std::lock_guard lock(mutex_);
  for (const std::string& report : reports_) ADD_FAILURE() << "unexpected validation report: " << report;
}

std::vector<std::string> ComputeTest::takeReports() {
  const std::lock_guard lock(mutex_);
  // The exchange leaves an empty list, so TearDown does not count reports already taken.
  return std::exchange(reports_, {});
}

Pixels randomPixels(int width, int height, uint32_t seed, float low, float high) {
  Pixels pixels(width, height);
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> value(low, high);
  for (float& v : pixels.values) v = value(generator);
  return pixels;
}

// The value a texel gives back after a write: for RGBA8, 0.5 returns as 128/255, about 0.50196.
float stored(MTLPixelFormat format, float v) {
  switch (format) {
    case MTLPixelFormatRGBA8Unorm:
      return static_cast<float>(toUnorm8(v)) / 255.0f;
    case MTLPixelFormatRGBA16Float:
      return fromHalf(toHalf(v));
    default:
      return v;
  }
}

Pixels storedPixels(MTLPixelFormat format, const Pixels& pixels) {
  Pixels result = pixels;
  for (float& v : result.values) v = stored(format, v);
  return result;
}

MTLTextureRef newTexture(MTLPixelFormat format, int width, int height, MTLStorageMode storage) {
  auto descriptor = MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(format, width, height, false);
  descriptor->storageMode = storage;
  // Both usages are set because tests bind one texture as source and destination, as
  // ThinFilter(out, out, amount) does.
  descriptor->usage = MTLTextureUsageShaderRead | MTLTextureUsageShaderWrite;
  return MTLCreateSystemDefaultDevice()->newTextureWithDescriptor(descriptor);
}

void upload(const MTLTextureRef& texture, const Pixels& pixels) {
  const MTLPixelFormat format = texture->pixelFormat();
  const std::size_t texel = bytesPerTexel(format);
  // values counts channels, four to a texel: a 2 x 1 RGBA16F image has 8 values and needs 8 * 8 /
  // 4 = 16 bytes.
  std::vector<uint8_t> bytes(pixels.values.size() * texel / 4);
  for (std::size_t i = 0; i < pixels.values.size(); ++i) {
    const float v = pixels.values[i];
    if (format == MTLPixelFormatRGBA8Unorm) {
      bytes[i] = toUnorm8(v);
    } else if (format == MTLPixelFormatRGBA16Float) {
      const uint16_t h = toHalf(v);
      std::memcpy(&bytes[i * 2], &h, 2);
    } else {
      std::memcpy(&bytes[i * 4], &v, 4);
    }
  }
  // The region takes the image's size, not the texture's, so the image must fit the texture.
  texture->replaceRegion(MTLRegionMake2D(0, 0, pixels.width, pixels.height), 0, bytes.data(),
                         static_cast<NSUInteger>(pixels.width) * texel);
}

Pixels download(const MTLTextureRef& texture) {
  const MTLPixelFormat format = texture->pixelFormat();
  const std::size_t texel = bytesPerTexel(format);
  Pixels pixels(static_cast<int>(texture->width()), static_cast<int>(texture->height()));
  std::vector<uint8_t> bytes(pixels.values.size() * texel / 4);
  // ReadbackTest expects a validation report from this read when no blit synchronised the texture.
  texture->getBytes(bytes.data(), texture->width() * texel, MTLRegionMake2D(0, 0, texture->width(), texture->height()),
                    0);
  for (std::size_t i = 0; i < pixels.values.size(); ++i) {
    if (format == MTLPixelFormatRGBA8Unorm) {
      pixels.values[i] = static_cast<float>(bytes[i]) / 255.0f;
    } else if (format == MTLPixelFormatRGBA16Float) {
      uint16_t h;
      std::memcpy(&h, &bytes[i * 2], 2);
      pixels.values[i] = fromHalf(h);
    } else {
      std::memcpy(&pixels.values[i], &bytes[i * 4], 4);
    }
  }
  return pixels;
}

const char* formatName(MTLPixelFormat format) {
  switch (format) {
    case MTLPixelFormatRGBA8Unorm:
      return "RGBA8";
    case MTLPixelFormatRGBA16Float:
      return "RGBA16F";
    case MTLPixelFormatRGBA32Float:
      return "RGBA32F";
    // These names end up in test names, so they hold only letters and digits.
    default:
      return "invalid";
  }
}

std::string bundleResources() { return QM_BUNDLE_RESOURCES "/"; }
std::string partialLibraryPath() { return QM_PARTIAL_LIBRARY; }
std::string probeLibraryPath() { return QM_PROBE_LIBRARY; }
std::string foreignLibraryPath() { return QM_FOREIGN_LIBRARY; }
