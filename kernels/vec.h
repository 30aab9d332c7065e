// Vectors for the kernels, as wide as the instruction set of the variant being built: 64 bytes
// with AVX-512, 32 with AVX2, 16 otherwise. GCC's vector extensions do the arithmetic; the
// conversions and partial loads that GCC lowers poorly use intrinsics.
#pragma once

#include "isa_target.h"

namespace qmk::QMK_ISA_NAMESPACE {

#if defined(QMK_BUILD_AVX512)
inline constexpr std::size_t kVecBytes = 64;
#elif defined(QMK_BUILD_AVX2)
inline constexpr std::size_t kVecBytes = 32;
#else
inline constexpr std::size_t kVecBytes = 16;
#endif
inline constexpr int kLanes = static_cast<int>(kVecBytes / sizeof(float));  // floats per vector

using F32v = float __attribute__((vector_size(kVecBytes)));
using I32v = int32_t __attribute__((vector_size(kVecBytes)));
using U32v = uint32_t __attribute__((vector_size(kVecBytes)));
using I16v = int16_t __attribute__((vector_size(kVecBytes)));
using U64v = uint64_t __attribute__((vector_size(kVecBytes)));
using U8v = uint8_t __attribute__((vector_size(kVecBytes)));

// The vector whose element i is f(i); constant when f is.
template <typename V, typename F>
constexpr V vecOf(F f) {
  constexpr int n = static_cast<int>(kVecBytes / sizeof(V{}[0]));
  return [&]<int... I>(std::integer_sequence<int, I...>) { return V{f(I)...}; }
  (std::make_integer_sequence<int, n>{});
}

// Zeroed storage for n vectors, aligned for them. Library containers are built for plain
// x86-64 and would align wider vectors to 16 bytes only.
template <typename V>
class VecBuffer {
 public:
  explicit VecBuffer(std::size_t n)
      : size_(n), data_(static_cast<V*>(std::aligned_alloc(kVecBytes, (n + 1) * sizeof(V)))) {
    if (data_ == nullptr) throw std::bad_alloc();
    std::memset(static_cast<void*>(data_), 0, n * sizeof(V));
  }
  ~VecBuffer() { std::free(data_); }
  VecBuffer(const VecBuffer&) = delete;
  VecBuffer& operator=(const VecBuffer&) = delete;

  std::size_t size() const { return size_; }
  V* data() const { return data_; }
  V* begin() const { return data_; }
  V* end() const { return data_ + size_; }
  V& operator[](std::size_t i) const { return data_[i]; }

 private:
  std::size_t size_;
  V* data_;
};

template <typename V>
inline V loadVec(const void* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename V>
inline void storeVec(void* p, V v) {
  std::memcpy(p, &v, sizeof v);
}

// The first `bytes` bytes (a multiple of 4) of p; the rest of the vector is zero. Bytes past
// `bytes` are not read.
template <typename V>
inline V loadVecPartial(const void* p, std::size_t bytes) {
  if (bytes >= kVecBytes) return loadVec<V>(p);
#if defined(QMK_BUILD_AVX512)
  const __mmask64 mask = (__mmask64{1} << bytes) - 1;
  return (V)_mm512_maskz_loadu_epi8(mask, p);
#elif defined(QMK_BUILD_AVX2)
  const I32v mask = vecOf<I32v>([](int i) { return i * 4; }) < static_cast<int32_t>(bytes);
  return (V)_mm256_maskload_epi32(static_cast<const int*>(p), (__m256i)mask);
#else
  V v{};
  std::memcpy(&v, p, bytes);
  return v;
#endif
}

template <typename V>
inline void storeVecPartial(void* p, V v, std::size_t bytes) {
  if (bytes >= kVecBytes) return storeVec(p, v);
#if defined(QMK_BUILD_AVX512)
  const __mmask64 mask = (__mmask64{1} << bytes) - 1;
  _mm512_mask_storeu_epi8(p, mask, (__m512i)v);
#elif defined(QMK_BUILD_AVX2)
  const I32v mask = vecOf<I32v>([](int i) { return i * 4; }) < static_cast<int32_t>(bytes);
  _mm256_maskstore_epi32(static_cast<int*>(p), (__m256i)mask, (__m256i)v);
#else
  std::memcpy(p, &v, bytes);
#endif
}

template <typename V>
inline V vmin(V a, V b) {
  return a < b ? a : b;
}

template <typename V>
inline V vmax(V a, V b) {
  return a > b ? a : b;
}

inline F32v splat(float x) { return F32v{} + x; }

inline F32v clamp01(F32v v) { return vmin(vmax(v, splat(0.0f)), splat(1.0f)); }

// kLanes unorm8 channel values to floats in 0..1.
inline F32v unorm8ToFloat(const uint8_t* p) {
#if defined(QMK_BUILD_AVX512)
  // The zero-masked forms avoid GCC 12's false "may be used uninitialized" in the plain ones.
  const __m512i wide = _mm512_maskz_cvtepu8_epi32(0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  return (F32v)_mm512_maskz_cvtepi32_ps(0xFFFF, wide) * (1.0f / 255.0f);
#elif defined(QMK_BUILD_AVX2)
  const __m256i wide = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  return (F32v)_mm256_cvtepi32_ps(wide) * (1.0f / 255.0f);
#else
  int32_t word;
  std::memcpy(&word, p, sizeof word);
  const __m128i zero = _mm_setzero_si128();
  const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
  return (F32v)_mm_cvtepi32_ps(wide) * (1.0f / 255.0f);
#endif
}

// kLanes floats to unorm8: clamped to 0..1, scaled and rounded to nearest even (NaN gives 0).
inline void floatToUnorm8(uint8_t* p, F32v v) {
  // Adding 1.5 * 2^23 rounds a value in 0..255 to an integer held in the low mantissa bits.
  constexpr float kRound = 12582912.0f;
  const F32v scaled = vmin(vmax(v, splat(0.0f)), splat(1.0f)) * 255.0f + kRound;
  const I32v integers = (I32v)scaled - 0x4B400000;
#if defined(QMK_BUILD_AVX512)
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm512_maskz_cvtepi32_epi8(0xFFFF, (__m512i)integers));
#elif defined(QMK_BUILD_AVX2)
  const __m256i i = (__m256i)integers;
  const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(i), _mm256_extracti128_si256(i, 1));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(words, words));
#else
  const __m128i words = _mm_packs_epi32((__m128i)integers, (__m128i)integers);
  const int32_t word = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
  std::memcpy(p, &word, sizeof word);
#endif
}

// kLanes binary16 values to floats.
inline F32v halfToFloat(const uint16_t* p) {
#if defined(QMK_BUILD_AVX512)
  return (F32v)_mm512_maskz_cvtph_ps(0xFFFF, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
#elif defined(QMK_BUILD_AVX2)
  return (F32v)_mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
#else
  F32v v;
  for (int i = 0; i < kLanes; ++i) {
    _Float16 h;
    std::memcpy(&h, p + i, sizeof h);
    v[i] = static_cast<float>(h);
  }
  return v;
#endif
}

// kLanes floats to binary16, rounded to nearest even.
inline void floatToHalf(uint16_t* p, F32v v) {
#if defined(QMK_BUILD_AVX512)
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p),
                      _mm512_maskz_cvtps_ph(0xFFFF, (__m512)v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
#elif defined(QMK_BUILD_AVX2)
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                   _mm256_cvtps_ph((__m256)v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
#else
  for (int i = 0; i < kLanes; ++i) {
    const auto h = static_cast<_Float16>(v[i]);
    std::memcpy(p + i, &h, sizeof h);
  }
#endif
}

}  // namespace qmk::QMK_ISA_NAMESPACE
