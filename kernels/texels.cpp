/*
 * Converts runs of channel values between an image's texel format and floats, choosing the
 * conversion once per run and working a vector at a time; 32-bit float texels are already floats
 * and are copied.
 */
#include "texels.h"
#include "vec.h"

namespace qmk::QMK_ISA_NAMESPACE {
namespace {

// Converts `count` values kLanes at a time with convert(in, out); the last, partial group
// goes through zero-padded copies.
template <typename In, typename Out, typename Convert>
void inGroupsOfLanes(const In* in, Out* out, std::size_t count, Convert convert) {
  std::size_t i = 0;
  for (; i + kLanes <= count; i += kLanes) convert(in + i, out + i);
  // A conversion touches kLanes values whatever is left, so running it here directly would read
  // and write past the run. With 8 lanes and a count of 20, the loop converts 16 values and this
  // copies the last 4 in and out.
  if (i < count) {
    In inTail[kLanes] = {};
    Out outTail[kLanes];
    std::memcpy(inTail, in + i, (count - i) * sizeof(In));
    convert(inTail, outTail);
    std::memcpy(out + i, outTail, (count - i) * sizeof(Out));
  }
}

}  // namespace

void loadFloats(const Image& image, const uint8_t* src, std::size_t count, float* dst) {
  switch (image.format) {
    case QMTexelRGBA8Unorm:
      inGroupsOfLanes(src, dst, count, [](const uint8_t* in, float* out) { storeVec(out, unorm8ToFloat(in)); });
      break;
    case QMTexelRGBA16Float:
      inGroupsOfLanes(reinterpret_cast<const uint16_t*>(src), dst, count,
                      [](const uint16_t* in, float* out) { storeVec(out, halfToFloat(in)); });
      break;
    case QMTexelRGBA32Float:
      std::memcpy(dst, src, count * sizeof(float));
      break;
    // The destination stays untouched for other formats; boundImage turns those down earlier, as
    // their texel size is 0.
    default:
      break;
  }
}

void storeFloats(const Image& image, const float* src, std::size_t count, uint8_t* dst) {
  switch (image.format) {
    case QMTexelRGBA8Unorm:
      // Values outside 0..1 are lost here, while the float formats keep them.
      inGroupsOfLanes(src, dst, count, [](const float* in, uint8_t* out) { floatToUnorm8(out, loadVec<F32v>(in)); });
      break;
    case QMTexelRGBA16Float:
      inGroupsOfLanes(src, reinterpret_cast<uint16_t*>(dst), count,
                      [](const float* in, uint16_t* out) { floatToHalf(out, loadVec<F32v>(in)); });
      break;
    case QMTexelRGBA32Float:
      std::memcpy(dst, src, count * sizeof(float));
      break;
    default:
      break;
  }
}

}  // namespace qmk::QMK_ISA_NAMESPACE
