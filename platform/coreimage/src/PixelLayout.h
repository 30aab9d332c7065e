// Conversions between the memory layouts of pixel buffers and textures and the working form of
// the renderer: four floats per pixel, red, green, blue, alpha, premultiplied as stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "corevideo/CVPixelBuffer.h"
#include "metal/MTLTypes.h"

namespace coreimage_detail {

enum class PixelLayout { BGRA8, RGBA8, RGBAHalf, RGBAFloat, Grey8, GreyFloat };

std::optional<PixelLayout> layoutOfPixelBuffer(OSType format);
std::optional<PixelLayout> layoutOfTexture(MTLPixelFormat format);

// Reads `count` pixels at `src` into 4 * count floats; grey becomes (v, v, v, 1).
void readPixels(PixelLayout layout, const uint8_t* src, std::size_t count, float* rgba);
// Writes 4 * count floats as `count` pixels at `dst`; grey takes the red channel, 8-bit
// values are clamped to 0..1 and rounded.
void writePixels(PixelLayout layout, const float* rgba, std::size_t count, uint8_t* dst);

}  // namespace coreimage_detail
