/*
 * Converts runs of pixels between stored layouts and the renderer's four floats, and maps platform
 * format codes to those layouts. A caller first looks up the layout of its buffer or texture, and
 * gets no value for a format that is not handled. It then passes that layout to readPixels or
 * writePixels, one contiguous run at a time; row strides and flips are the caller's business.
 */
#include "PixelLayout.h"

#include <algorithm>
#include <cstring>

namespace coreimage_detail {
namespace {

constexpr float kByteScale = 1.0f / 255.0f;

// Adding 0.5 before the cast, which truncates, rounds to the nearest step: 0.5 becomes 127.5, then
// 128. Clamping first keeps the result within a byte, as 1.0 gives 255.5 and so 255.
uint8_t toByte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

}  // namespace

std::optional<PixelLayout> layoutOfPixelBuffer(OSType format) {
  switch (format) {
    case kCVPixelFormatType_32BGRA:
      return PixelLayout::BGRA8;
    case kCVPixelFormatType_32RGBA:
      return PixelLayout::RGBA8;
    case kCVPixelFormatType_64RGBAHalf:
      return PixelLayout::RGBAHalf;
    case kCVPixelFormatType_128RGBAFloat:
      return PixelLayout::RGBAFloat;
    case kCVPixelFormatType_OneComponent8:
      return PixelLayout::Grey8;
    case kCVPixelFormatType_OneComponent32Float:
      return PixelLayout::GreyFloat;
    default:
      return std::nullopt;
  }
}

// Accepts fewer layouts than pixel buffers do: BGRA and grey are not produced for textures. The
// invalid format and any value not listed end at the final return.
std::optional<PixelLayout> layoutOfTexture(MTLPixelFormat format) {
  switch (format) {
    case MTLPixelFormatRGBA8Unorm:
      return PixelLayout::RGBA8;
    case MTLPixelFormatRGBA16Float:
      return PixelLayout::RGBAHalf;
    case MTLPixelFormatRGBA32Float:
      return PixelLayout::RGBAFloat;
    case MTLPixelFormatInvalid:
      break;
  }
  return std::nullopt;
}

void readPixels(PixelLayout layout, const uint8_t* src, std::size_t count, float* rgba) {
  switch (layout) {
    case PixelLayout::BGRA8:
      for (std::size_t i = 0; i < count; ++i, src += 4, rgba += 4) {
        // Blue is stored first, so bytes 0 and 2 change places; writePixels swaps them back.
        rgba[0] = src[2] * kByteScale;
        rgba[1] = src[1] * kByteScale;
        rgba[2] = src[0] * kByteScale;
        rgba[3] = src[3] * kByteScale;
      }
      break;
    case PixelLayout::RGBA8:
      for (std::size_t i = 0; i < 4 * count; ++i) rgba[i] = src[i] * kByteScale;
      break;
    case PixelLayout::RGBAHalf: {
      // The cast needs `src` to be aligned for the element type, here and in the grey float case.
      const auto* half = reinterpret_cast<const _Float16*>(src);
      for (std::size_t i = 0; i < 4 * count; ++i) rgba[i] = static_cast<float>(half[i]);
      break;
    }
    case PixelLayout::RGBAFloat:
      std::memcpy(rgba, src, 4 * count * sizeof(float));
      break;
    case PixelLayout::Grey8:
      for (std::size_t i = 0; i < count; ++i, rgba += 4) {
        rgba[0] = rgba[1] = rgba[2] = src[i] * kByteScale;
        rgba[3] = 1.0f;
      }
      break;
    case PixelLayout::GreyFloat: {
      const auto* grey = reinterpret_cast<const float*>(src);
      for (std::size_t i = 0; i < count; ++i, rgba += 4) {
        rgba[0] = rgba[1] = rgba[2] = grey[i];
        rgba[3] = 1.0f;
      }
      break;
    }
  }
}

// The reverse of readPixels: an 8-bit colour value read and written back unchanged gives the same
// byte. Green, blue and alpha are lost in the grey layouts.
void writePixels(PixelLayout layout, const float* rgba, std::size_t count, uint8_t* dst) {
  switch (layout) {
    case PixelLayout::BGRA8:
      for (std::size_t i = 0; i < count; ++i, dst += 4, rgba += 4) {
        dst[0] = toByte(rgba[2]);
        dst[1] = toByte(rgba[1]);
        dst[2] = toByte(rgba[0]);
        dst[3] = toByte(rgba[3]);
      }
      break;
    case PixelLayout::RGBA8:
      for (std::size_t i = 0; i < 4 * count; ++i) dst[i] = toByte(rgba[i]);
      break;
    case PixelLayout::RGBAHalf: {
      auto* half = reinterpret_cast<_Float16*>(dst);
      // Half and full floats are not clamped, so values below 0 or above 1 are kept, unlike in the
      // 8-bit layouts.
      for (std::size_t i = 0; i < 4 * count; ++i) half[i] = static_cast<_Float16>(rgba[i]);
      break;
    }
    case PixelLayout::RGBAFloat:
      std::memcpy(dst, rgba, 4 * count * sizeof(float));
      break;
    case PixelLayout::Grey8:
      for (std::size_t i = 0; i < count; ++i) dst[i] = toByte(rgba[4 * i]);
      break;
    case PixelLayout::GreyFloat: {
      auto* grey = reinterpret_cast<float*>(dst);
      for (std::size_t i = 0; i < count; ++i) grey[i] = rgba[4 * i];
      break;
    }
  }
}

}  // namespace coreimage_detail
