// Texture access for kernels: bound textures as images, rows converted to and from floats.
#pragma once

#include "metal/kernel_abi.h"
// After the headers shared by all variants.
#include "isa_target.h"

namespace qmk::QMK_ISA_NAMESPACE {

// Bytes per texel of a texel format; 0 for none.
inline std::size_t texelBytes(uint32_t format) {
  switch (format) {
    case QMTexelRGBA8Unorm:
      return 4;
    case QMTexelRGBA16Float:
      return 8;
    case QMTexelRGBA32Float:
      return 16;
    default:
      return 0;
  }
}

struct Image {
  uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  int64_t pitch = 0;
  uint32_t format = QMTexelNone;
  std::size_t texel = 0;  // bytes per texel

  uint8_t* row(int y) const { return data + y * pitch; }
  uint8_t* at(int x, int y) const { return row(y) + static_cast<int64_t>(x) * static_cast<int64_t>(texel); }
  bool sameShape(const Image& other) const { return width == other.width && height == other.height; }
};

// The texture at `index` when one is bound with a known format.
inline bool boundImage(const QMKernelArguments& arguments, int index, Image& image) {
  const QMTexture& t = arguments.textures[index];
  image = {t.data, t.width, t.height, t.bytesPerRow, t.format, texelBytes(t.format)};
  return image.data != nullptr && image.texel != 0 && image.width > 0 && image.height > 0;
}

// A value of type T at the start of a buffer, when the buffer is long enough.
template <typename T>
inline bool bufferValue(const QMKernelArguments& arguments, int index, T& value) {
  const QMBuffer& b = arguments.buffers[index];
  if (b.data == nullptr || b.length < sizeof(T)) return false;
  std::memcpy(&value, b.data, sizeof(T));
  return true;
}

// The part of a tile inside an image: columns [x0, x1), rows [y0, y1); empty when x0 >= x1 or y0 >= y1.
struct Span2D {
  int x0, y0, x1, y1;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
};

inline Span2D clipTile(const QMTile& tile, const Image& image) {
  const auto clip = [](uint32_t v, int limit) { return static_cast<int>(std::min<uint32_t>(v, limit)); };
  return {clip(tile.x0, image.width), clip(tile.y0, image.height), clip(tile.x1, image.width),
          clip(tile.y1, image.height)};
}

// Converts `count` channel values starting at `src` (in the image's format) to floats.
void loadFloats(const Image& image, const uint8_t* src, std::size_t count, float* dst);
// Converts `count` floats to channel values of the image's format starting at `dst`.
void storeFloats(const Image& image, const float* src, std::size_t count, uint8_t* dst);

}  // namespace qmk::QMK_ISA_NAMESPACE
