// In-register transposes of square blocks of texels: G rows of G texels each, one 64-byte
// vector per row, become one vector per texel column holding that texel of every row.
// A square transpose is its own inverse.
#pragma once

#include "vec.h"

namespace qmk {

// 4x4 transpose of the 128-bit lanes of four vectors.
inline void transposeLanes(U64x8& a, U64x8& b, U64x8& c, U64x8& d) {
  const U64x8 abLow = __builtin_shuffle(a, b, U64x8{0, 1, 2, 3, 8, 9, 10, 11});
  const U64x8 abHigh = __builtin_shuffle(a, b, U64x8{4, 5, 6, 7, 12, 13, 14, 15});
  const U64x8 cdLow = __builtin_shuffle(c, d, U64x8{0, 1, 2, 3, 8, 9, 10, 11});
  const U64x8 cdHigh = __builtin_shuffle(c, d, U64x8{4, 5, 6, 7, 12, 13, 14, 15});
  a = __builtin_shuffle(abLow, cdLow, U64x8{0, 1, 4, 5, 8, 9, 12, 13});
  b = __builtin_shuffle(abLow, cdLow, U64x8{2, 3, 6, 7, 10, 11, 14, 15});
  c = __builtin_shuffle(abHigh, cdHigh, U64x8{0, 1, 4, 5, 8, 9, 12, 13});
  d = __builtin_shuffle(abHigh, cdHigh, U64x8{2, 3, 6, 7, 10, 11, 14, 15});
}

// Interleaves the even (low) or odd (high) 64-bit elements of a and b within each lane.
inline U64x8 unpackLow64(U64x8 a, U64x8 b) { return __builtin_shuffle(a, b, U64x8{0, 8, 2, 10, 4, 12, 6, 14}); }
inline U64x8 unpackHigh64(U64x8 a, U64x8 b) { return __builtin_shuffle(a, b, U64x8{1, 9, 3, 11, 5, 13, 7, 15}); }

// 4 rows of 4 texels of 16 bytes.
template <typename V>
inline void transposeTexels16(V* block) {
  U64x8 q[4];
  for (int i = 0; i < 4; ++i) q[i] = (U64x8)block[i];
  transposeLanes(q[0], q[1], q[2], q[3]);
  for (int i = 0; i < 4; ++i) block[i] = (V)q[i];
}

// 8 rows of 8 texels of 8 bytes.
template <typename V>
inline void transposeTexels8(V* block) {
  U64x8 even[4];
  U64x8 odd[4];
  for (int i = 0; i < 4; ++i) {
    even[i] = unpackLow64((U64x8)block[2 * i], (U64x8)block[2 * i + 1]);
    odd[i] = unpackHigh64((U64x8)block[2 * i], (U64x8)block[2 * i + 1]);
  }
  transposeLanes(even[0], even[1], even[2], even[3]);
  transposeLanes(odd[0], odd[1], odd[2], odd[3]);
  for (int i = 0; i < 4; ++i) {
    block[2 * i] = (V)even[i];
    block[2 * i + 1] = (V)odd[i];
  }
}

// 16 rows of 16 texels of 4 bytes.
template <typename V>
inline void transposeTexels4(V* block) {
  // quad[g][m], lane k: texel 4k + m of rows 4g to 4g + 3.
  U64x8 quad[4][4];
  for (int g = 0; g < 4; ++g) {
    U32x16 low[2];
    U32x16 high[2];
    for (int p = 0; p < 2; ++p) {
      const auto a = (U32x16)block[4 * g + 2 * p];
      const auto b = (U32x16)block[4 * g + 2 * p + 1];
      low[p] = __builtin_shuffle(a, b, U32x16{0, 16, 1, 17, 4, 20, 5, 21, 8, 24, 9, 25, 12, 28, 13, 29});
      high[p] = __builtin_shuffle(a, b, U32x16{2, 18, 3, 19, 6, 22, 7, 23, 10, 26, 11, 27, 14, 30, 15, 31});
    }
    quad[g][0] = unpackLow64((U64x8)low[0], (U64x8)low[1]);
    quad[g][1] = unpackHigh64((U64x8)low[0], (U64x8)low[1]);
    quad[g][2] = unpackLow64((U64x8)high[0], (U64x8)high[1]);
    quad[g][3] = unpackHigh64((U64x8)high[0], (U64x8)high[1]);
  }
  for (int m = 0; m < 4; ++m) {
    transposeLanes(quad[0][m], quad[1][m], quad[2][m], quad[3][m]);
    for (int g = 0; g < 4; ++g) block[4 * g + m] = (V)quad[g][m];
  }
}

template <int TexelBytes, typename V>
inline void transposeTexels(V* block) {
  if constexpr (TexelBytes == 16) {
    transposeTexels16(block);
  } else if constexpr (TexelBytes == 8) {
    transposeTexels8(block);
  } else {
    static_assert(TexelBytes == 4);
    transposeTexels4(block);
  }
}

}  // namespace qmk
