#include "texels.h"

#include <cstring>

#include "vec.h"

namespace qmk {

void loadFloats(const Image& image, const uint8_t* src, std::size_t count, float* dst) {
  std::size_t i = 0;
  switch (image.format) {
    case QMTexelRGBA8Unorm:
      for (; i + 16 <= count; i += 16) storeVec(dst + i, unorm8ToFloat(src + i));
      for (; i < count; ++i) dst[i] = static_cast<float>(src[i]) * (1.0f / 255.0f);
      break;
    case QMTexelRGBA16Float: {
      const auto* halves = reinterpret_cast<const uint16_t*>(src);
      for (; i + 16 <= count; i += 16) storeVec(dst + i, halfToFloat(halves + i));
      if (i < count) {
        uint16_t tail[16] = {};
        std::memcpy(tail, halves + i, (count - i) * sizeof(uint16_t));
        const F32x16 v = halfToFloat(tail);
        std::memcpy(dst + i, &v, (count - i) * sizeof(float));
      }
      break;
    }
    case QMTexelRGBA32Float:
      std::memcpy(dst, src, count * sizeof(float));
      break;
    default:
      break;
  }
}

void storeFloats(const Image& image, const float* src, std::size_t count, uint8_t* dst) {
  std::size_t i = 0;
  switch (image.format) {
    case QMTexelRGBA8Unorm:
      for (; i + 16 <= count; i += 16) floatToUnorm8(dst + i, loadVec<F32x16>(src + i));
      if (i < count) {
        F32x16 v{};
        std::memcpy(&v, src + i, (count - i) * sizeof(float));
        uint8_t tail[16];
        floatToUnorm8(tail, v);
        std::memcpy(dst + i, tail, count - i);
      }
      break;
    case QMTexelRGBA16Float: {
      auto* halves = reinterpret_cast<uint16_t*>(dst);
      for (; i + 16 <= count; i += 16) floatToHalf(halves + i, loadVec<F32x16>(src + i));
      if (i < count) {
        F32x16 v{};
        std::memcpy(&v, src + i, (count - i) * sizeof(float));
        uint16_t tail[16];
        floatToHalf(tail, v);
        std::memcpy(halves + i, tail, (count - i) * sizeof(uint16_t));
      }
      break;
    }
    case QMTexelRGBA32Float:
      std::memcpy(dst, src, count * sizeof(float));
      break;
    default:
      break;
  }
}

}  // namespace qmk
