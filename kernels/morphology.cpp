// Separable minimum (erosion) and maximum (dilation) over 2r+1 texels along x or y.
//
// Edges: positions outside the texture are left out of the window, which is the same as
// repeating the edge texel (clamp to edge): a matte touching the border is not eaten away
// from outside. Every channel is filtered on its own.
//
// Cost does not depend on r (van Herk / Gil-Werman): the padded line is cut into blocks of
// 2r+1; a window always spans the tail of one block and the head of the next, so it is the
// extreme of one suffix and one prefix extreme. Below r = 3 the window is read directly.
// Values are compared in the texture's own format: bytes, binary32, and binary16 as 16-bit
// integers whose order is the numbers' order. The horizontal pass transposes blocks of rows
// so that one vector holds the same texel of several rows and the scan runs along x.
#include "kernels.h"
// After the headers shared by all variants.
#include "isa_target.h"
#include "texels.h"
#include "transpose.h"
#include "vec.h"

namespace qmk::QMK_ISA_NAMESPACE {
namespace {

constexpr int kDirectRadius = 2;

// Texel formats as vectors whose element order is the channel values' order.
struct Unorm8Lanes {
  using V = U8v;
  static constexpr int kTexelBytes = 4;
  static constexpr bool kEncodes = false;  // encode() is the identity
  static V encode(V v) { return v; }
  static V lowest() { return V{}; }
  static V highest() { return V{} + static_cast<uint8_t>(0xFF); }
};

struct Half16Lanes {
  using V = I16v;
  static constexpr int kTexelBytes = 8;
  static constexpr bool kEncodes = true;
  // Negative numbers get their magnitude bits flipped; the mapping is its own inverse.
  static V encode(V v) { return v ^ ((v >> 15) & static_cast<int16_t>(0x7FFF)); }
  static V lowest() { return V{} + std::numeric_limits<int16_t>::min(); }
  static V highest() { return V{} + std::numeric_limits<int16_t>::max(); }
};

struct Float32Lanes {
  using V = F32v;
  static constexpr int kTexelBytes = 16;
  static constexpr bool kEncodes = false;
  static V encode(V v) { return v; }
  static V lowest() { return splat(-std::numeric_limits<float>::infinity()); }
  static V highest() { return splat(std::numeric_limits<float>::infinity()); }
};

enum class Extreme { minimum, maximum };

template <typename Lanes, Extreme E>
struct Morph {
  using V = typename Lanes::V;
  static constexpr int kTexelBytes = Lanes::kTexelBytes;
  static constexpr int kRows = static_cast<int>(kVecBytes) / kTexelBytes;  // rows per transposed vector

  static V combine(V a, V b) {
    if constexpr (E == Extreme::minimum) {
      return vmin(a, b);
    } else {
      return vmax(a, b);
    }
  }
  // The value that leaves the other unchanged: what a position outside the texture holds.
  static V neutral() { return E == Extreme::minimum ? Lanes::highest() : Lanes::lowest(); }

  // --- along x ---------------------------------------------------------------------------

  static void horizontal(const Image& out, const Image& in, int r, const Span2D& span) {
    if (r <= kDirectRadius) {
      horizontalDirect(out, in, r, span);
    } else {
      horizontalBlocks(out, in, r, span);
    }
  }

  static void horizontalDirect(const Image& out, const Image& in, int r, const Span2D& span) {
    const int pixels = span.x1 - span.x0;
    const std::size_t bytes = static_cast<std::size_t>(pixels) * kTexelBytes;
    // The row from x0 - r to x1 + r in compared form, neutral outside the texture.
    const std::size_t paddedBytes = (static_cast<std::size_t>(pixels) + 2 * r) * kTexelBytes;
    VecBuffer<V> padded(paddedBytes / kVecBytes + 2);
    auto* base = reinterpret_cast<uint8_t*>(padded.data());
    const int inside0 = std::max(0, span.x0 - r);
    const int inside1 = std::min(in.width, span.x1 + r);
    const std::size_t insideOffset = static_cast<std::size_t>(inside0 - (span.x0 - r)) * kTexelBytes;
    const std::size_t insideBytes = static_cast<std::size_t>(inside1 - inside0) * kTexelBytes;
    const V edge = neutral();
    for (int y = span.y0; y < span.y1; ++y) {
      std::memcpy(base + insideOffset, in.at(inside0, y), insideBytes);
      for (V& v : padded) v = Lanes::encode(v);
      for (std::size_t b = 0; b < insideOffset; b += kTexelBytes) std::memcpy(base + b, &edge, kTexelBytes);
      for (std::size_t b = insideOffset + insideBytes; b < paddedBytes; b += kTexelBytes) {
        std::memcpy(base + b, &edge, kTexelBytes);
      }
      uint8_t* dst = out.at(span.x0, y);
      for (std::size_t i = 0; i < bytes; i += kVecBytes) {
        V v = loadVec<V>(base + i);
        for (int d = 1; d <= 2 * r; ++d)
          v = combine(v, loadVec<V>(base + i + static_cast<std::size_t>(d) * kTexelBytes));
        storeVecPartial(dst + i, Lanes::encode(v), bytes - i);
      }
    }
  }

  // One vector per texel column of `rows` rows starting at y: chunk of kRows texels from xs.
  static void gatherColumns(const Image& in, int xs, int y, int rows, V* block) {
    if (xs >= 0 && xs + kRows <= in.width) {
      for (int g = 0; g < kRows; ++g) block[g] = loadVec<V>(in.at(xs, y + std::min(g, rows - 1)));
      transposeTexels<kTexelBytes>(block);
      for (int p = 0; p < kRows; ++p) block[p] = Lanes::encode(block[p]);
      return;
    }
    for (int p = 0; p < kRows; ++p) {
      const int x = xs + p;
      if (x < 0 || x >= in.width) {
        block[p] = neutral();
        continue;
      }
      auto* lanes = reinterpret_cast<uint8_t*>(&block[p]);
      for (int g = 0; g < kRows; ++g) {
        std::memcpy(lanes + g * kTexelBytes, in.at(x, y + std::min(g, rows - 1)), kTexelBytes);
      }
      block[p] = Lanes::encode(block[p]);
    }
  }

  // Writes `count` texel columns (vectors in compared form) back as rows from (x, y).
  static void scatterColumns(const Image& out, int x, int y, int rows, int count, V* block) {
    for (int p = 0; p < count; ++p) block[p] = Lanes::encode(block[p]);
    if (count == kRows) {
      transposeTexels<kTexelBytes>(block);
      for (int g = 0; g < rows; ++g) storeVec(out.at(x, y + g), block[g]);
      return;
    }
    for (int p = 0; p < count; ++p) {
      const auto* lanes = reinterpret_cast<const uint8_t*>(&block[p]);
      for (int g = 0; g < rows; ++g) std::memcpy(out.at(x + p, y + g), lanes + g * kTexelBytes, kTexelBytes);
    }
  }

  static void horizontalBlocks(const Image& out, const Image& in, int r, const Span2D& span) {
    const int pixels = span.x1 - span.x0;
    const int window = 2 * r + 1;
    const int padded = pixels + 2 * r;  // positions x0 - r .. x1 + r - 1
    const int chunks = (padded + kRows - 1) / kRows;
    VecBuffer<V> columns(static_cast<std::size_t>(chunks) * kRows);
    VecBuffer<V> suffix(static_cast<std::size_t>(padded));
    V outBlock[kRows];

    for (int y = span.y0; y < span.y1; y += kRows) {
      const int rows = std::min(kRows, span.y1 - y);
      for (int c = 0; c < chunks; ++c) gatherColumns(in, span.x0 - r + c * kRows, y, rows, &columns[c * kRows]);
      for (int start = 0; start < padded; start += window) {
        const int end = std::min(padded, start + window);
        suffix[end - 1] = columns[end - 1];
        for (int j = end - 2; j >= start; --j) suffix[j] = combine(columns[j], suffix[j + 1]);
      }
      V prefix = neutral();
      for (int j = 0, inBlock = 0; j < padded; ++j) {
        prefix = inBlock == 0 ? columns[j] : combine(prefix, columns[j]);
        inBlock = inBlock + 1 == window ? 0 : inBlock + 1;
        const int i = j - (window - 1);  // output whose window ends at j
        if (i < 0) continue;
        outBlock[i % kRows] = combine(suffix[i], prefix);
        if (i % kRows == kRows - 1 || i == pixels - 1) {
          const int first = i - i % kRows;
          scatterColumns(out, span.x0 + first, y, rows, i - first + 1, outBlock);
        }
      }
    }
  }

  // --- both directions in one walk (small radii) ------------------------------------------
  //
  // A window of w = 2r+1 is covered by doubling: level k holds the extremes of 2^k neighbours,
  // each level one combine from the one below, and a window is the extreme of two overlapping
  // entries of the highest level 2^K <= w. Along x the levels are made in place in a padded
  // row; along y in rings of rows, as the tile is walked down.

  static void combineRows(const V* a, const V* b, V* into, std::size_t vectors) {
    for (std::size_t v = 0; v < vectors; ++v) into[v] = combine(a[v], b[v]);
  }

  // The horizontal extremes of row y over texels x0 .. x0 + pixels - 1, in compared form, into
  // `into`; `padded` has room for the row from x0 - r to x0 + pixels + r - 1 and two vectors.
  static void horizontalRow(const Image& in, int y, int x0, int pixels, int r, uint8_t* padded, V* into) {
    const int window = 2 * r + 1;
    const std::size_t bytes = static_cast<std::size_t>(pixels) * kTexelBytes;
    const std::size_t paddedBytes = bytes + 2 * static_cast<std::size_t>(r) * kTexelBytes;
    const int inside0 = std::max(0, x0 - r);
    const int inside1 = std::min(in.width, x0 + pixels + r);
    const std::size_t insideOffset = static_cast<std::size_t>(inside0 - (x0 - r)) * kTexelBytes;
    const std::size_t insideBytes = static_cast<std::size_t>(inside1 - inside0) * kTexelBytes;
    std::memcpy(padded + insideOffset, in.at(inside0, y), insideBytes);
    if constexpr (Lanes::kEncodes) {
      for (std::size_t i = 0; i < paddedBytes; i += kVecBytes)
        storeVec(padded + i, Lanes::encode(loadVec<V>(padded + i)));
    }
    const V edge = neutral();
    for (std::size_t b = 0; b < insideOffset; b += kTexelBytes) std::memcpy(padded + b, &edge, kTexelBytes);
    for (std::size_t b = insideOffset + insideBytes; b < paddedBytes; b += kTexelBytes) {
      std::memcpy(padded + b, &edge, kTexelBytes);
    }
    if (r <= kDirectRadius) {  // a few taps cost less read directly than built up in levels
      for (std::size_t i = 0, v = 0; i < bytes; i += kVecBytes, ++v) {
        V m = loadVec<V>(padded + i);
        for (int d = 1; d < window; ++d)
          m = combine(m, loadVec<V>(padded + i + static_cast<std::size_t>(d) * kTexelBytes));
        into[v] = m;
      }
      return;
    }
    // Position i of a level reads position i + span of the one below, which is not yet
    // overwritten when i runs upwards.
    int span = 1;
    for (; 2 * span <= window; span *= 2) {
      const std::size_t shift = static_cast<std::size_t>(span) * kTexelBytes;
      for (std::size_t i = 0; i + shift < paddedBytes; i += kVecBytes) {
        storeVec(padded + i, combine(loadVec<V>(padded + i), loadVec<V>(padded + i + shift)));
      }
    }
    const std::size_t rest = static_cast<std::size_t>(window - span) * kTexelBytes;
    for (std::size_t i = 0, v = 0; i < bytes; i += kVecBytes, ++v) {
      into[v] = combine(loadVec<V>(padded + i), loadVec<V>(padded + i + rest));
    }
  }

  static void both(const Image& out, const Image& in, int r, const Span2D& span) {
    if (r == 0) {
      const std::size_t bytes = static_cast<std::size_t>(span.x1 - span.x0) * kTexelBytes;
      for (int y = span.y0; y < span.y1; ++y) std::memcpy(out.at(span.x0, y), in.at(span.x0, y), bytes);
      return;
    }
    const int window = 2 * r + 1;
    const int top = std::bit_width(static_cast<unsigned>(window)) - 1;  // K: 2^K <= window
    const int topSpan = 1 << top;
    // Level k < K is read back 2^(k+1) - 1 rows; level K, window - 2^K rows.
    std::vector<int> ringRows(static_cast<std::size_t>(top) + 1);
    int keptRows = 0;
    for (int k = 0; k <= top; ++k) {
      ringRows[k] = k < top ? 2 << k : static_cast<int>(std::bit_ceil(static_cast<unsigned>(window - topSpan + 1)));
      keptRows += ringRows[k];
    }
    constexpr std::size_t kWorkingSet = 256 * 1024;
    const std::size_t fit = kWorkingSet / static_cast<std::size_t>(keptRows) / kVecBytes * kVecBytes;
    const int stripTexels = static_cast<int>(std::max(fit, 4 * kVecBytes) / kTexelBytes);
    const int first = span.y0 - r;  // padded row j is source row j, neutral outside the texture
    const int last = span.y1 + r - 1;
    for (int x = span.x0; x < span.x1; x += stripTexels) {
      const int pixels = std::min(stripTexels, span.x1 - x);
      const std::size_t bytes = static_cast<std::size_t>(pixels) * kTexelBytes;
      const std::size_t vectors = (bytes + kVecBytes - 1) / kVecBytes;
      VecBuffer<V> padded(vectors + (2 * static_cast<std::size_t>(r) * kTexelBytes + kVecBytes - 1) / kVecBytes + 2);
      VecBuffer<V> rings(static_cast<std::size_t>(keptRows) * vectors);
      std::vector<V*> ringStart(static_cast<std::size_t>(top) + 1);
      for (int k = 0, offset = 0; k <= top; offset += ringRows[k], ++k) {
        ringStart[k] = rings.data() + static_cast<std::size_t>(offset) * vectors;
      }
      const auto level = [&](int k, int j) {
        return ringStart[k] + static_cast<std::size_t>((j - first) & (ringRows[k] - 1)) * vectors;
      };
      for (int j = first; j <= last; ++j) {
        if (j >= 0 && j < in.height) {
          horizontalRow(in, j, x, pixels, r, reinterpret_cast<uint8_t*>(padded.data()), level(0, j));
        } else {
          std::fill_n(level(0, j), vectors, neutral());
        }
        for (int k = 1; k <= top && j - (1 << k) + 1 >= first; ++k) {
          const int start = j - (1 << k) + 1;
          combineRows(level(k - 1, start), level(k - 1, start + (1 << (k - 1))), level(k, start), vectors);
        }
        const int y = j - r;  // the output whose window ends at j
        if (y < span.y0) continue;
        const V* above = level(top, y - r);
        const V* below = level(top, y + r - topSpan + 1);
        uint8_t* dst = out.at(x, y);
        for (std::size_t v = 0; v < vectors; ++v) {
          storeVecPartial(dst + v * kVecBytes, Lanes::encode(combine(above[v], below[v])), bytes - v * kVecBytes);
        }
      }
    }
  }

  // --- along y ---------------------------------------------------------------------------

  // Columns x0 .. x0 + bytes / texel - 1 of one row, as `vectors` vectors (the last partial).
  struct Segment {
    const Image& in;
    int x0;
    std::size_t bytes;
    int vectors;

    void load(int y, V* row) const {
      if (y < 0 || y >= in.height) {
        std::fill(row, row + vectors, neutral());
        return;
      }
      const uint8_t* src = in.at(x0, y);
      for (int v = 0; v < vectors; ++v) {
        const std::size_t offset = static_cast<std::size_t>(v) * kVecBytes;
        row[v] = Lanes::encode(loadVecPartial<V>(src + offset, bytes - offset));
      }
    }
    // into = combine(with, row y); `into` may be `with`.
    void combineRow(int y, const V* with, V* into) const {
      if (y < 0 || y >= in.height) {
        if (into != with) std::copy_n(with, vectors, into);
        return;
      }
      const uint8_t* src = in.at(x0, y);
      for (int v = 0; v < vectors; ++v) {
        const std::size_t offset = static_cast<std::size_t>(v) * kVecBytes;
        into[v] = combine(with[v], Lanes::encode(loadVecPartial<V>(src + offset, bytes - offset)));
      }
    }
    // Stores combine(a, b) as row y of out.
    void storeCombined(const Image& out, int y, const V* a, const V* b) const {
      uint8_t* dst = out.at(x0, y);
      for (int v = 0; v < vectors; ++v) {
        const std::size_t offset = static_cast<std::size_t>(v) * kVecBytes;
        storeVecPartial(dst + offset, Lanes::encode(combine(a[v], b[v])), bytes - offset);
      }
    }
  };

  // The tile is walked row by row in strips as wide as the cache allows for the rows a
  // window keeps, so that memory is read in long runs.
  static void vertical(const Image& out, const Image& in, int r, const Span2D& span) {
    constexpr std::size_t kWorkingSet = 256 * 1024;
    const std::size_t rowsKept = r <= kDirectRadius ? 1 : 2 * static_cast<std::size_t>(r) + 1;
    const std::size_t fit = kWorkingSet / rowsKept / kVecBytes * kVecBytes;  // whole vectors
    const int stripTexels = static_cast<int>(std::max(fit, kVecBytes) / kTexelBytes);
    for (int x = span.x0; x < span.x1; x += stripTexels) {
      const std::size_t bytes = static_cast<std::size_t>(std::min(stripTexels, span.x1 - x)) * kTexelBytes;
      const Segment segment{in, x, bytes, static_cast<int>((bytes + kVecBytes - 1) / kVecBytes)};
      if (r <= kDirectRadius) {
        verticalDirect(out, segment, r, span);
      } else {
        verticalBlocks(out, segment, r, span);
      }
    }
  }

  static void verticalDirect(const Image& out, const Segment& segment, int r, const Span2D& span) {
    VecBuffer<V> acc(static_cast<std::size_t>(segment.vectors));
    VecBuffer<V> edge(acc.size());  // combining with it changes nothing
    std::fill(edge.begin(), edge.end(), neutral());
    for (int y = span.y0; y < span.y1; ++y) {
      segment.combineRow(y, edge.data(), acc.data());
      for (int d = 1; d <= r; ++d) {
        segment.combineRow(y - d, acc.data(), acc.data());
        segment.combineRow(y + d, acc.data(), acc.data());
      }
      segment.storeCombined(out, y, acc.data(), edge.data());
    }
  }

  // Output y0 + i reads padded positions i .. i + 2r, where padded position j is row y0 - r + j.
  static void verticalBlocks(const Image& out, const Segment& segment, int r, const Span2D& span) {
    const int window = 2 * r + 1;
    const int outputs = span.y1 - span.y0;
    const int padded = outputs + 2 * r;
    const int top = span.y0 - r;
    const auto width = static_cast<std::size_t>(segment.vectors);
    VecBuffer<V> suffix(static_cast<std::size_t>(window) * width);
    VecBuffer<V> prefix(width);
    const auto suffixRow = [&](int t) { return suffix.data() + static_cast<std::size_t>(t) * width; };
    for (int start = 0; start < outputs; start += window) {
      const int length = std::min(window, padded - start);
      segment.load(top + start + length - 1, suffixRow(length - 1));
      for (int t = length - 2; t >= 0; --t) segment.combineRow(top + start + t, suffixRow(t + 1), suffixRow(t));
      std::fill(prefix.begin(), prefix.end(), neutral());
      segment.storeCombined(out, span.y0 + start, suffixRow(0), prefix.data());
      for (int t = 1; t < window && start + t < outputs; ++t) {
        segment.combineRow(top + start + window + t - 1, prefix.data(), prefix.data());
        segment.storeCombined(out, span.y0 + start + t, suffixRow(t), prefix.data());
      }
    }
  }
};

enum class Direction { alongX, alongY, both };

template <Extreme E>
void run(const QMKernelArguments& arguments, const QMTile& tile, Direction direction) {
  Image out;
  Image in;
  int32_t r = 0;
  if (!boundImage(arguments, 0, out) || !boundImage(arguments, 1, in) || !out.sameShape(in) ||
      out.format != in.format || !bufferValue(arguments, 0, r) || r < 0) {
    return;
  }
  const Span2D span = clipTile(tile, out);
  if (span.empty()) return;
  const auto pass = [&]<typename Lanes>(Lanes) {
    switch (direction) {
      case Direction::alongX:
        return Morph<Lanes, E>::horizontal(out, in, r, span);
      case Direction::alongY:
        return Morph<Lanes, E>::vertical(out, in, r, span);
      case Direction::both:
        return Morph<Lanes, E>::both(out, in, r, span);
    }
  };
  switch (out.format) {
    case QMTexelRGBA8Unorm:
      pass(Unorm8Lanes{});
      break;
    case QMTexelRGBA16Float:
      pass(Half16Lanes{});
      break;
    case QMTexelRGBA32Float:
      pass(Float32Lanes{});
      break;
    default:
      break;
  }
}

}  // namespace
}  // namespace qmk::QMK_ISA_NAMESPACE

namespace qmk {

using QMK_ISA_NAMESPACE::Direction;
using QMK_ISA_NAMESPACE::Extreme;

template <>
void erosionKernel_H<QMK_ISA>(const QMKernelArguments* arguments, const QMTile* tile) {
  QMK_ISA_NAMESPACE::run<Extreme::minimum>(*arguments, *tile, Direction::alongX);
}
template <>
void erosionKernel_V<QMK_ISA>(const QMKernelArguments* arguments, const QMTile* tile) {
  QMK_ISA_NAMESPACE::run<Extreme::minimum>(*arguments, *tile, Direction::alongY);
}
template <>
void dilationKernel_H<QMK_ISA>(const QMKernelArguments* arguments, const QMTile* tile) {
  QMK_ISA_NAMESPACE::run<Extreme::maximum>(*arguments, *tile, Direction::alongX);
}
template <>
void dilationKernel_V<QMK_ISA>(const QMKernelArguments* arguments, const QMTile* tile) {
  QMK_ISA_NAMESPACE::run<Extreme::maximum>(*arguments, *tile, Direction::alongY);
}

template <>
void erosionKernel_HV<QMK_ISA>(const QMKernelArguments* arguments, const QMTile* tile) {
  QMK_ISA_NAMESPACE::run<Extreme::minimum>(*arguments, *tile, Direction::both);
}
template <>
void dilationKernel_HV<QMK_ISA>(const QMKernelArguments* arguments, const QMTile* tile) {
  QMK_ISA_NAMESPACE::run<Extreme::maximum>(*arguments, *tile, Direction::both);
}

}  // namespace qmk
