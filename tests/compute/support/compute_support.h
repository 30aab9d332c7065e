// Shared by the compute tests: a fixture with device validation on, textures filled from and
// read into float images, and the paths of the kernel libraries under test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "metal/Metal.h"

// Device validation on; every report is recorded, and a test fails on reports it did not take.
class ComputeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The reports so far, which then count as expected.
  std::vector<std::string> takeReports();

 private:
  std::mutex mutex_;
  std::vector<std::string> reports_;
};

// An RGBA image of floats, rows top to bottom.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<float> values;

  Pixels() = default;
  Pixels(int w, int h, float fill = 0.0f) : width(w), height(h), values(static_cast<std::size_t>(w) * h * 4, fill) {}
  float& at(int x, int y, int c) { return values[(static_cast<std::size_t>(y) * width + x) * 4 + c]; }
  float at(int x, int y, int c) const { return values[(static_cast<std::size_t>(y) * width + x) * 4 + c]; }
};

// Uniformly random values in [low, high), reproducible from the seed.
Pixels randomPixels(int width, int height, uint32_t seed, float low = 0.0f, float high = 1.0f);

// The value a texture of that format stores for v.
float stored(MTLPixelFormat format, float v);
// The image as a texture of that format would hold it.
Pixels storedPixels(MTLPixelFormat format, const Pixels& pixels);

MTLTextureRef newTexture(MTLPixelFormat format, int width, int height, MTLStorageMode storage = MTLStorageModeManaged);
void upload(const MTLTextureRef& texture, const Pixels& pixels);
Pixels download(const MTLTextureRef& texture);

const char* formatName(MTLPixelFormat format);

// The bundle's resources folder (ending in '/') and the kernel libraries built for the tests.
std::string bundleResources();
std::string partialLibraryPath();  // the kernels without "dilationKernel_H"
std::string probeLibraryPath();    // kernels that count their visits
std::string foreignLibraryPath();  // a shared object whose kernel table has another ABI
