// 64-byte vectors for the kernels. GCC's vector extensions lower them to AVX-512 where the
// build targets it and to narrower instructions elsewhere; the few conversions that GCC
// lowers poorly use AVX-512 intrinsics when available.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__AVX512F__) && defined(__AVX512BW__) && defined(__F16C__)
#include <immintrin.h>
#define QMK_AVX512 1
#endif

namespace qmk {

inline constexpr std::size_t kVecBytes = 64;
#ifdef QMK_AVX512
inline constexpr __mmask16 kAll16 = 0xFFFF;
#endif

using F32x16 = float __attribute__((vector_size(64)));
using I32x16 = int32_t __attribute__((vector_size(64)));
using U32x16 = uint32_t __attribute__((vector_size(64)));
using I16x32 = int16_t __attribute__((vector_size(64)));
using U64x8 = uint64_t __attribute__((vector_size(64)));
using U8x64 = uint8_t __attribute__((vector_size(64)));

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

// The first `bytes` bytes (at most 64) of p; the rest of the vector is zero.
template <typename V>
inline V loadVecPartial(const void* p, std::size_t bytes) {
#ifdef QMK_AVX512
  const __mmask64 mask = bytes >= 64 ? ~__mmask64{0} : (__mmask64{1} << bytes) - 1;
  return (V)_mm512_maskz_loadu_epi8(mask, p);
#else
  V v{};
  std::memcpy(&v, p, bytes < sizeof v ? bytes : sizeof v);
  return v;
#endif
}

template <typename V>
inline void storeVecPartial(void* p, V v, std::size_t bytes) {
#ifdef QMK_AVX512
  const __mmask64 mask = bytes >= 64 ? ~__mmask64{0} : (__mmask64{1} << bytes) - 1;
  _mm512_mask_storeu_epi8(p, mask, (__m512i)v);
#else
  std::memcpy(p, &v, bytes < sizeof v ? bytes : sizeof v);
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

inline F32x16 splat(float x) { return F32x16{} + x; }

inline F32x16 clamp01(F32x16 v) { return vmin(vmax(v, splat(0.0f)), splat(1.0f)); }

// 16 unorm8 channel values to floats in 0..1.
inline F32x16 unorm8ToFloat(const uint8_t* p) {
#ifdef QMK_AVX512
  // The zero-masked forms avoid GCC 12's false "may be used uninitialized" in the plain ones.
  const __m512i wide = _mm512_maskz_cvtepu8_epi32(kAll16, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  return (F32x16)_mm512_maskz_cvtepi32_ps(kAll16, wide) * (1.0f / 255.0f);
#else
  F32x16 v;
  for (int i = 0; i < 16; ++i) v[i] = static_cast<float>(p[i]) * (1.0f / 255.0f);
  return v;
#endif
}

// 16 floats to unorm8: clamped to 0..1, scaled and rounded to nearest even (NaN gives 0).
inline void floatToUnorm8(uint8_t* p, F32x16 v) {
  // Adding 1.5 * 2^23 rounds a value in 0..255 to an integer held in the low mantissa bits.
  constexpr float kRound = 12582912.0f;
  const F32x16 scaled = vmin(vmax(v, splat(0.0f)), splat(1.0f)) * 255.0f + kRound;
  const I32x16 integers = (I32x16)scaled - 0x4B400000;
#ifdef QMK_AVX512
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm512_maskz_cvtepi32_epi8(kAll16, (__m512i)integers));
#else
  for (int i = 0; i < 16; ++i) p[i] = static_cast<uint8_t>(integers[i]);
#endif
}

// 16 binary16 values to floats.
inline F32x16 halfToFloat(const uint16_t* p) {
#ifdef QMK_AVX512
  return (F32x16)_mm512_maskz_cvtph_ps(kAll16, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
#else
  F32x16 v;
  for (int i = 0; i < 16; ++i) {
    _Float16 h;
    std::memcpy(&h, p + i, sizeof h);
    v[i] = static_cast<float>(h);
  }
  return v;
#endif
}

// 16 floats to binary16, rounded to nearest even.
inline void floatToHalf(uint16_t* p, F32x16 v) {
#ifdef QMK_AVX512
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p),
                      _mm512_maskz_cvtps_ph(kAll16, (__m512)v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
#else
  for (int i = 0; i < 16; ++i) {
    const auto h = static_cast<_Float16>(v[i]);
    std::memcpy(p + i, &h, sizeof h);
  }
#endif
}

}  // namespace qmk
