// Per-pixel conversions between host layouts and texels, built once per instruction set. The
// arithmetic follows the host formats' definitions exactly (ITU-R BT.601 with the coefficients
// below, double precision where noted); this file is built without floating-point contraction
// so that results do not depend on the instruction set.
#include "engine/HostLayout.h"
// After the headers shared by all variants.
#include "isa_target.h"

static_assert(std::endian::native == std::endian::little, "pixel words are read little-endian");

// Vectors wider than a variant's registers pass only between helpers of this file, which are
// inlined: the calling convention GCC warns about never applies.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace qmk::QMK_ISA_NAMESPACE {
namespace {

constexpr std::size_t kBlockPixels = 256;

// binary16 <-> binary32, rounding to nearest even.
void floatsToHalves(const float* in, uint16_t* out, std::size_t count) {
  std::size_t i = 0;
#if defined(QMK_BUILD_AVX512)
  for (; i + 16 <= count; i += 16) {
    const __m256i h =
        _mm512_maskz_cvtps_ph(0xFFFF, _mm512_loadu_ps(in + i), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), h);
  }
#elif defined(QMK_BUILD_AVX2)
  for (; i + 8 <= count; i += 8) {
    const __m128i h = _mm256_cvtps_ph(_mm256_loadu_ps(in + i), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), h);
  }
#endif
  for (; i < count; ++i) {
    const auto h = static_cast<_Float16>(in[i]);
    std::memcpy(out + i, &h, sizeof h);
  }
}

void halvesToFloats(const uint16_t* in, float* out, std::size_t count) {
  std::size_t i = 0;
#if defined(QMK_BUILD_AVX512)
  for (; i + 16 <= count; i += 16) {
    const __m256i h = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    _mm512_storeu_ps(out + i, _mm512_maskz_cvtph_ps(0xFFFF, h));
  }
#elif defined(QMK_BUILD_AVX2)
  for (; i + 8 <= count; i += 8) {
    _mm256_storeu_ps(out + i, _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i))));
  }
#endif
  for (; i < count; ++i) {
    _Float16 h;
    std::memcpy(&h, in + i, sizeof h);
    out[i] = static_cast<float>(h);
  }
}

// Channel orders of FloatPixelVector::reordered.
constexpr int kArgbToRgba = 1 | 2 << 2 | 3 << 4 | 0 << 6;
constexpr int kRgbaToArgb = 3 | 0 << 2 | 1 << 4 | 2 << 6;
constexpr int kSwapRedBlue = 2 | 1 << 2 | 0 << 4 | 3 << 6;

// A value truncated toward zero, then held to 0..255.
inline uint8_t clampedByte(double value) { return static_cast<uint8_t>(std::clamp(static_cast<int>(value), 0, 255)); }

// 0..1 (NaN counts as 0) scaled to 0..32768 and truncated.
inline uint16_t clampedDeep(float value) {
  const float held = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
  return static_cast<uint16_t>(held * 32768.0f);
}

void argb8ToTexels(const uint32_t* __restrict in, uint32_t* __restrict out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = std::rotr(in[i], 8);
}

void texelsToArgb8(const uint32_t* __restrict in, uint32_t* __restrict out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = std::rotl(in[i], 8);
}

// Swaps the first and third byte: BGRA <-> RGBA.
void swapRedBlue8(const uint32_t* __restrict in, uint32_t* __restrict out, std::size_t n) {
  std::size_t i = 0;
#if defined(QMK_BUILD_AVX512) || defined(QMK_BUILD_AVX2)
  // The bytes each 32-bit lane of a 16-byte block takes, red and blue swapped.
  constexpr int kSwapped[4] = {0x03000102, 0x07040506, 0x0B08090A, 0x0F0C0D0E};
#endif
#if defined(QMK_BUILD_AVX512)
  const __m512i swaps = _mm512_set4_epi32(kSwapped[3], kSwapped[2], kSwapped[1], kSwapped[0]);
  for (; i + 16 <= n; i += 16) _mm512_storeu_si512(out + i, _mm512_shuffle_epi8(_mm512_loadu_si512(in + i), swaps));
#elif defined(QMK_BUILD_AVX2)
  const __m256i swaps = _mm256_setr_epi32(kSwapped[0], kSwapped[1], kSwapped[2], kSwapped[3], kSwapped[0], kSwapped[1],
                                          kSwapped[2], kSwapped[3]);
  for (; i + 8 <= n; i += 8) {
    const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_shuffle_epi8(pixels, swaps));
  }
#endif
  for (; i < n; ++i) {
    const uint32_t w = in[i];
    out[i] = (w & 0xFF00FF00u) | ((w >> 16) & 0xFFu) | ((w & 0xFFu) << 16);
  }
}

void argb16ToTexels(const uint16_t* in, uint16_t* out, std::size_t n) {
  float values[kBlockPixels * 4];
  for (std::size_t start = 0; start < n; start += kBlockPixels) {
    const std::size_t m = std::min(kBlockPixels, n - start);
    const uint16_t* p = in + start * 4;
    for (std::size_t i = 0; i < m; ++i, p += 4) {
      values[4 * i + 0] = static_cast<float>(p[1]) / 32768.0f;
      values[4 * i + 1] = static_cast<float>(p[2]) / 32768.0f;
      values[4 * i + 2] = static_cast<float>(p[3]) / 32768.0f;
      values[4 * i + 3] = static_cast<float>(p[0]) / 32768.0f;
    }
    floatsToHalves(values, out + start * 4, m * 4);
  }
}

void texelsToArgb16(const uint16_t* in, uint16_t* out, std::size_t n) {
  float values[kBlockPixels * 4];
  for (std::size_t start = 0; start < n; start += kBlockPixels) {
    const std::size_t m = std::min(kBlockPixels, n - start);
    halvesToFloats(in + start * 4, values, m * 4);
    uint16_t* p = out + start * 4;
    std::size_t i = 0;
#if defined(QMK_BUILD_AVX2)
    // Four pixels at a time, clamped as clampedDeep does (maxps gives its second operand, 0, for
    // NaN); the compiler leaves the loop below scalar on this set.
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), scale = _mm256_set1_ps(32768.0f);
    const auto deep = [&](const float* v) {
      const __m256 argb = _mm256_permute_ps(_mm256_loadu_ps(v), kRgbaToArgb);
      return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(argb, zero), one), scale));
    };
    for (; i + 4 <= m; i += 4) {
      const __m256i packed = _mm256_packus_epi32(deep(values + 4 * i), deep(values + 4 * i + 8));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 4 * i), _mm256_permute4x64_epi64(packed, 0xD8));
    }
#endif
    for (; i < m; ++i) {
      p[4 * i + 0] = clampedDeep(values[4 * i + 3]);
      p[4 * i + 1] = clampedDeep(values[4 * i + 0]);
      p[4 * i + 2] = clampedDeep(values[4 * i + 1]);
      p[4 * i + 3] = clampedDeep(values[4 * i + 2]);
    }
  }
}

// Whole float pixels per vector register: loaded with their channels reordered (output
// channel c is input channel (kOrder >> 2c) & 3), stored, or streamed past the cache.
struct FloatPixelVector {
#if defined(QMK_BUILD_AVX512)
  static constexpr std::size_t kPixels = 4;
  template <int kOrder>
  static __m512 reordered(const float* p) {
    const __m512 v = _mm512_loadu_ps(p);
    return _mm512_shuffle_ps(v, v, kOrder);
  }
  static void store(float* p, __m512 v) { _mm512_storeu_ps(p, v); }
  static void stream(float* p, __m512 v) { _mm512_stream_ps(p, v); }
#elif defined(QMK_BUILD_AVX2)
  static constexpr std::size_t kPixels = 2;
  template <int kOrder>
  static __m256 reordered(const float* p) {
    const __m256 v = _mm256_loadu_ps(p);
    return _mm256_shuffle_ps(v, v, kOrder);
  }
  static void store(float* p, __m256 v) { _mm256_storeu_ps(p, v); }
  static void stream(float* p, __m256 v) { _mm256_stream_ps(p, v); }
#else
  static constexpr std::size_t kPixels = 1;
  template <int kOrder>
  static __m128 reordered(const float* p) {
    const __m128 v = _mm_loadu_ps(p);
    return _mm_shuffle_ps(v, v, kOrder);
  }
  static void store(float* p, __m128 v) { _mm_storeu_ps(p, v); }
  static void stream(float* p, __m128 v) { _mm_stream_ps(p, v); }
#endif
};

template <int kOrder>
void reorderPixel(const float* __restrict in, float* __restrict out) {
  for (int c = 0; c < 4; ++c) out[c] = in[(kOrder >> (2 * c)) & 3];
}

// Float pixels with their channels reordered as FloatPixelVector::reordered does. Streamed
// stores begin once the output is aligned for them.
template <int kOrder>
void reorderFloatPixels(const float* __restrict in, float* __restrict out, std::size_t n, PixelStores stores) {
  using V = FloatPixelVector;
  constexpr std::size_t kVectorPixels = V::kPixels;
  constexpr std::size_t kVectorBytes = kVectorPixels * 16;
  std::size_t i = 0;
  if (stores == PixelStores::streamed && reinterpret_cast<std::uintptr_t>(out) % 16 == 0) {
    for (; i < n && reinterpret_cast<std::uintptr_t>(out + 4 * i) % kVectorBytes != 0; ++i) {
      reorderPixel<kOrder>(in + 4 * i, out + 4 * i);
    }
    for (; i + kVectorPixels <= n; i += kVectorPixels) V::stream(out + 4 * i, V::reordered<kOrder>(in + 4 * i));
    _mm_sfence();
  }
  for (; i + kVectorPixels <= n; i += kVectorPixels) V::store(out + 4 * i, V::reordered<kOrder>(in + 4 * i));
  for (; i < n; ++i) reorderPixel<kOrder>(in + 4 * i, out + 4 * i);
}

void vuya32ToTexels(const float* __restrict in, float* __restrict out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i, in += 4, out += 4) {
    const double v = in[0];
    const double u = in[1];
    const double y = in[2];
    out[0] = static_cast<float>(y + 1.403 * v);
    out[1] = static_cast<float>(y - 0.344 * u - 0.714 * v);
    out[2] = static_cast<float>(y + 1.77 * u);
    out[3] = in[3];
  }
}

void texelsToVuya32(const float* __restrict in, float* __restrict out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i, in += 4, out += 4) {
    const float r = in[0];
    const float g = in[1];
    const float b = in[2];
    const auto y = static_cast<float>(0.299 * static_cast<double>(r) + 0.587 * static_cast<double>(g) +
                                      0.114 * static_cast<double>(b));
    // The differences are taken in float, as the stored Y is.
    out[0] = static_cast<float>(static_cast<double>(r - y) * 0.713);
    out[1] = static_cast<float>(static_cast<double>(b - y) * 0.565);
    out[2] = y;
    out[3] = in[3];
  }
}

void vuya8ToTexels(const uint8_t* __restrict in, uint8_t* __restrict out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i, in += 4, out += 4) {
    const int v = in[0];
    const int u = in[1];
    const int y = in[2];
    out[0] = clampedByte((y - 16) * 1.164 + (v - 128) * 1.596);
    out[1] = clampedByte((y - 16) * 1.164 - 0.813 * (v - 128) - 0.392 * (u - 128));
    out[2] = clampedByte((y - 16) * 1.164 + 2.017 * (u - 128));
    out[3] = in[3];
  }
}

// BT.601 studio-range V, U and Y of an RGB colour: the weights of red, green and blue, and the
// offset. Summed in that order in double precision; every result lies in 16..239, so no clamping
// is needed.
struct StudioWeights {
  double r, g, b, offset;
};
constexpr StudioWeights kStudioV{0.439, -0.368, -0.071, 128};
constexpr StudioWeights kStudioU{-0.148, -0.291, 0.439, 128};
constexpr StudioWeights kStudioY{0.257, 0.504, 0.098, 16};

// One value for scalars, one per lane for vectors of doubles.
template <typename T>
T studioValue(const StudioWeights& w, T r, T g, T b) {
  return w.r * r + w.g * g + w.b * b + w.offset;
}

void texelsToVuya8(const uint8_t* __restrict in, uint8_t* __restrict out, std::size_t n) {
  // Eight pixels a step in vectors of the compiler's own, which it maps onto the variant's
  // registers; each lane does the scalar arithmetic below, so every set gives the same bytes.
  constexpr std::size_t kLanes = 8;
  using Words = uint32_t __attribute__((vector_size(kLanes * 4)));
  using Ints = int32_t __attribute__((vector_size(kLanes * 4)));
  using Doubles = double __attribute__((vector_size(kLanes * 8)));
  std::size_t i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    Words texels;
    std::memcpy(&texels, in + 4 * i, sizeof texels);
    const auto channel = [&](int shift) {
      return __builtin_convertvector(reinterpret_cast<Ints>((texels >> shift) & 0xFFu), Doubles);
    };
    const Doubles r = channel(0), g = channel(8), b = channel(16);
    const auto byte = [&](const StudioWeights& w) {
      return __builtin_convertvector(__builtin_convertvector(studioValue(w, r, g, b), Ints), Words);
    };
    const Words host = byte(kStudioV) | byte(kStudioU) << 8 | byte(kStudioY) << 16 | (texels & 0xFF000000u);
    std::memcpy(out + 4 * i, &host, sizeof host);
  }
  for (; i < n; ++i) {
    const uint8_t* texel = in + 4 * i;
    const double r = texel[0], g = texel[1], b = texel[2];
    uint8_t* pixel = out + 4 * i;
    pixel[0] = static_cast<uint8_t>(static_cast<int>(studioValue(kStudioV, r, g, b)));
    pixel[1] = static_cast<uint8_t>(static_cast<int>(studioValue(kStudioU, r, g, b)));
    pixel[2] = static_cast<uint8_t>(static_cast<int>(studioValue(kStudioY, r, g, b)));
    pixel[3] = texel[3];
  }
}

}  // namespace

void toTexels(HostLayout layout, const void* host, void* texels, std::size_t count, PixelStores stores) {
  switch (layout) {
    case HostLayout::argb8:
      return argb8ToTexels(static_cast<const uint32_t*>(host), static_cast<uint32_t*>(texels), count);
    case HostLayout::bgra8:
      return swapRedBlue8(static_cast<const uint32_t*>(host), static_cast<uint32_t*>(texels), count);
    case HostLayout::vuya8:
      return vuya8ToTexels(static_cast<const uint8_t*>(host), static_cast<uint8_t*>(texels), count);
    case HostLayout::argb16:
      return argb16ToTexels(static_cast<const uint16_t*>(host), static_cast<uint16_t*>(texels), count);
    case HostLayout::argb32:
      return reorderFloatPixels<kArgbToRgba>(static_cast<const float*>(host), static_cast<float*>(texels), count,
                                             stores);
    case HostLayout::bgra32:
      return reorderFloatPixels<kSwapRedBlue>(static_cast<const float*>(host), static_cast<float*>(texels), count,
                                              stores);
    case HostLayout::vuya32:
      return vuya32ToTexels(static_cast<const float*>(host), static_cast<float*>(texels), count);
    case HostLayout::none:
      break;
  }
}

void toHostPixels(HostLayout layout, const void* texels, void* host, std::size_t count, PixelStores stores) {
  switch (layout) {
    case HostLayout::argb8:
      return texelsToArgb8(static_cast<const uint32_t*>(texels), static_cast<uint32_t*>(host), count);
    case HostLayout::bgra8:
      return swapRedBlue8(static_cast<const uint32_t*>(texels), static_cast<uint32_t*>(host), count);
    case HostLayout::vuya8:
      return texelsToVuya8(static_cast<const uint8_t*>(texels), static_cast<uint8_t*>(host), count);
    case HostLayout::argb16:
      return texelsToArgb16(static_cast<const uint16_t*>(texels), static_cast<uint16_t*>(host), count);
    case HostLayout::argb32:
      return reorderFloatPixels<kRgbaToArgb>(static_cast<const float*>(texels), static_cast<float*>(host), count,
                                             stores);
    case HostLayout::bgra32:
      return reorderFloatPixels<kSwapRedBlue>(static_cast<const float*>(texels), static_cast<float*>(host), count,
                                              stores);
    case HostLayout::vuya32:
      return texelsToVuya32(static_cast<const float*>(texels), static_cast<float*>(host), count);
    case HostLayout::none:
      break;
  }
}

}  // namespace qmk::QMK_ISA_NAMESPACE

template <>
void hostPixelsToTexels<QMK_ISA>(HostLayout layout, const void* host, void* texels, std::size_t count,
                                 PixelStores stores) {
  qmk::QMK_ISA_NAMESPACE::toTexels(layout, host, texels, count, stores);
}

template <>
void texelsToHostPixels<QMK_ISA>(HostLayout layout, const void* texels, void* host, std::size_t count,
                                 PixelStores stores) {
  qmk::QMK_ISA_NAMESPACE::toHostPixels(layout, texels, host, count, stores);
}
