/*
 * Supplies the tables of formats and layouts that the benchmarks loop over, and builds seeded
 * images, textures and host worlds from them. The layout table refers to entries of the format
 * table by position, so reordering the formats changes which texture each layout uses.
 */
#include "bench_frames.h"

#include "ae/pixel_formats.h"

const std::vector<TextureFormat>& textureFormats() {
  static const std::vector<TextureFormat> formats = {
      {"RGBA8", MTLPixelFormatRGBA8Unorm, CV_8UC4},
      {"RGBA16F", MTLPixelFormatRGBA16Float, CV_16FC4},
      {"RGBA32F", MTLPixelFormatRGBA32Float, CV_32FC4},
  };
  return formats;
}

const std::vector<HostLayoutSpec>& hostLayouts() {
  const std::vector<TextureFormat>& f = textureFormats();
  // Each entry keeps a reference to its format, valid because the format vector is itself static
  // and is not modified.
  static const std::vector<HostLayoutSpec> layouts = {
      {"ae8", PF_PixelFormat_ARGB32, CV_8UC4, f[0]},           {"ae16", PF_PixelFormat_ARGB64, CV_16UC4, f[1]},
      {"ae32", PF_PixelFormat_ARGB128, CV_32FC4, f[2]},        {"vuya8", PrPixelFormat_VUYA_4444_8u, CV_8UC4, f[0]},
      {"vuya32", PrPixelFormat_VUYA_4444_32f, CV_32FC4, f[2]}, {"bgra8", PrPixelFormat_BGRA_4444_8u, CV_8UC4, f[0]},
      {"bgra32", PrPixelFormat_BGRA_4444_32f, CV_32FC4, f[2]},
  };
  return layouts;
}

cv::Mat randomImage(int cvType, uint64_t seed) {
  cv::RNG rng(seed);
  cv::Mat image(kFrameHeight, kFrameWidth, cvType);
  switch (CV_MAT_DEPTH(cvType)) {
    case CV_8U:
      rng.fill(image, cv::RNG::UNIFORM, 0, 256);
      break;
    case CV_16U:
      // The upper bound is exclusive for integers, so 32769 yields 0..32768, just as 256 above
      // yields 0..255.
      rng.fill(image, cv::RNG::UNIFORM, 0, 32769);
      break;
    case CV_16F: {
      // Half floats are drawn as 32-bit floats and then converted. This branch takes four channels
      // for granted.
      cv::Mat values(kFrameHeight, kFrameWidth, CV_32FC4);
      rng.fill(values, cv::RNG::UNIFORM, 0.0, 1.0);
      values.convertTo(image, CV_16F);
      break;
    }
    default:
      rng.fill(image, cv::RNG::UNIFORM, 0.0, 1.0);
      break;
  }
  return image;
}

MTLTextureRef textureHolding(const MTLDeviceRef& device, const TextureFormat& format, const cv::Mat& image) {
  auto descriptor =
      MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(format.pixelFormat, image.cols, image.rows, false);
  descriptor->storageMode = MTLStorageModeManaged;
  descriptor->usage = MTLTextureUsageShaderRead | MTLTextureUsageShaderWrite;
  MTLTextureRef texture = device->newTextureWithDescriptor(descriptor);
  texture->replaceRegion(MTLRegionMake2D(0, 0, image.cols, image.rows), 0, image.data, image.step);
  return texture;
}

// No pixels are copied: the world points into the matrix, which must outlive it and keep its
// buffer.
PF_EffectWorld worldOver(cv::Mat& image) {
  PF_EffectWorld world{};
  world.data = image.data;
  world.width = image.cols;
  world.height = image.rows;
  world.rowbytes = static_cast<A_long>(image.step);
  return world;
}
