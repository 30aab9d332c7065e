// In-register transposes of square blocks of texels: G rows of G texels each, one vector per
// row, become one vector per texel column holding that texel of every row. A square
// transpose is its own inverse.
#pragma once

#include "vec.h"

namespace qmk::QMK_ISA_NAMESPACE {

// One step of the recursive block transpose, on the rows a and b that lie h rows apart:
// in every run of 2h texels, a keeps its first h texels and takes b's first h after them,
// and b takes a's last h before keeping its own last h.
template <int TexelBytes, int H>
inline void exchangeBlocks(U32v& a, U32v& b) {
  constexpr int kWords = TexelBytes / 4;  // 32-bit elements per texel
  constexpr int kElements = kLanes;
  constexpr U32v kLow = vecOf<U32v>([](int j) {
    const int x = j / kWords;
    return static_cast<uint32_t>(x % (2 * H) < H ? j : kElements + j - H * kWords);
  });
  constexpr U32v kHigh = vecOf<U32v>([](int j) {
    const int x = j / kWords;
    return static_cast<uint32_t>(x % (2 * H) < H ? j + H * kWords : kElements + j);
  });
  const U32v low = __builtin_shuffle(a, b, kLow);
  b = __builtin_shuffle(a, b, kHigh);
  a = low;
}

// G = kVecBytes / TexelBytes rows of G texels.
template <int TexelBytes, typename V>
inline void transposeTexels(V* block) {
  constexpr int G = static_cast<int>(kVecBytes) / TexelBytes;
  if constexpr (G > 1) {
    U32v rows[G];
    for (int i = 0; i < G; ++i) rows[i] = (U32v)block[i];
    [&]<int... S>(std::integer_sequence<int, S...>) {
      // Steps with h = G/2, G/4, ..., 1.
      const auto step = [&]<int H>(std::integral_constant<int, H>) {
        for (int i = 0; i < G; ++i) {
          if ((i & H) == 0) exchangeBlocks<TexelBytes, H>(rows[i], rows[i + H]);
        }
      };
      (step(std::integral_constant<int, (G >> (S + 1))>{}), ...);
    }
    (std::make_integer_sequence<int, std::countr_zero(static_cast<unsigned>(G))>{});
    for (int i = 0; i < G; ++i) block[i] = (V)rows[i];
  }
}

}  // namespace qmk::QMK_ISA_NAMESPACE
