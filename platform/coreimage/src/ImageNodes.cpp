/*
 * Implements the nodes of the image tree and the factories that build them. Rendering pulls pixels
 * from the root down: a node works out which part of the tile it covers, asks its inputs for the
 * pixels it needs, and writes the result into the tile. Leaf nodes read a pixel buffer, a texture
 * or one colour; the others transform, crop or blend their inputs. Pixels outside a node's extent
 * are left alone, so tiles must arrive zeroed. Nodes do not change after construction, which lets
 * several bands render the same tree at once.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ImageNode.h"

namespace coreimage_detail {
namespace {

// Pixels i of [from, to) whose centre i + 0.5 lies in [lo, hi).
std::pair<long, long> coveredSpan(double lo, double hi, long from, long to) {
  // Compares as doubles before converting, because the edges of an infinite extent may not fit in
  // a long.
  const auto clampToRange = [&](double v) {
    return v <= double(from) ? from : v >= double(to) ? to : static_cast<long>(v);
  };
  // Both ends use the same rounding, which makes the span half-open: lo = 0.5 and hi = 2.5 give
  // pixels 0 and 1, as centre 2.5 is not below hi.
  const long first = clampToRange(std::ceil(lo - 0.5));
  const long end = clampToRange(std::ceil(hi - 0.5));
  return {first, std::max(first, end)};
}

// Extents computed in floating point land a hair off whole pixels; put them back on.
double snapToWholePixel(double v) {
  const double whole = std::round(v);
  // The tolerance is 1e-9 up to magnitude 1 and grows with the value beyond that: near 1000 it is
  // about 1e-6.
  return std::abs(v - whole) <= 1e-9 * std::max(1.0, std::abs(v)) ? whole : v;
}

// Snaps the edges and derives the size from them, so that the far edge is whole as well. Without
// this, a rounding error in an extent could gain or lose a row of pixels.
CGRect snapToWholePixels(CGRect r) {
  if (CGRectIsNull(r) || CGRectIsInfinite(r)) return r;
  const double x0 = snapToWholePixel(CGRectGetMinX(r));
  const double y0 = snapToWholePixel(CGRectGetMinY(r));
  return CGRectMake(x0, y0, snapToWholePixel(CGRectGetMaxX(r)) - x0, snapToWholePixel(CGRectGetMaxY(r)) - y0);
}

// Copies the rows of `from` into the same pixels of `to`, which contains them.
void copyInto(const Tile& from, Tile& to) {
  // Copied row by row because the two tiles can differ in width, and so in the distance between
  // rows.
  for (long y = from.rect.y; y < from.rect.maxY(); ++y) {
    std::memcpy(to.at(from.rect.x, y), from.row(y), std::size_t(from.rect.width) * 4 * sizeof(float));
  }
}

// Leaf that reads a pixel buffer, turning its top-down rows into bottom-up image rows. Size and
// row stride are taken once at construction; the pixels are read at each render.
class PixelBufferNode final : public ImageNode {
 public:
  // The base class reads the buffer's size before the buffer is moved into buffer_. The later
  // initialisers use buffer_, as the parameter has been moved from by then.
  PixelBufferNode(CVPixelBufferRef buffer, PixelLayout layout)
      : ImageNode(CGRectMake(0, 0, double(CVPixelBufferGetWidth(buffer)), double(CVPixelBufferGetHeight(buffer)))),
        buffer_(std::move(buffer)),
        layout_(layout),
        height_(long(CVPixelBufferGetHeight(buffer_))),
        bytesPerPixel_(CVPixelFormatTypeBytesPerPixel(CVPixelBufferGetPixelFormatType(buffer_))),
        bytesPerRow_(CVPixelBufferGetBytesPerRow(buffer_)) {}

  void render(Tile& tile) const override {
    const PixelRect inside = coveredPixels(extent(), tile.rect);
    if (inside.empty()) return;
    // Taken after the early return above, so that each lock is matched by the unlock below.
    CVPixelBufferLockBaseAddress(buffer_, kCVPixelBufferLock_ReadOnly);
    const auto* base = static_cast<const uint8_t*>(CVPixelBufferGetBaseAddress(buffer_));
    for (long y = inside.y; y < inside.maxY(); ++y) {
      // Image row 0 is the last row in memory: with height 4, y = 0 reads memory row 3 and y = 3
      // reads row 0.
      const uint8_t* src = base + std::size_t(height_ - 1 - y) * bytesPerRow_ + std::size_t(inside.x) * bytesPerPixel_;
      readPixels(layout_, src, std::size_t(inside.width), tile.at(inside.x, y));
    }
    CVPixelBufferUnlockBaseAddress(buffer_, kCVPixelBufferLock_ReadOnly);
  }

 private:
  // Must stay declared ahead of height_, bytesPerPixel_ and bytesPerRow_: members are initialised
  // in declaration order, and those three are computed from it.
  CVPixelBufferRef buffer_;
  PixelLayout layout_;
  long height_;
  std::size_t bytesPerPixel_;
  std::size_t bytesPerRow_;
};

// Leaf that reads a texture with rows in memory order, so image row y is texture row y and no flip
// takes place.
class TextureNode final : public ImageNode {
 public:
  TextureNode(MTLTextureRef texture, PixelLayout layout)
      : ImageNode(CGRectMake(0, 0, double(texture->width()), double(texture->height()))),
        texture_(std::move(texture)),
        layout_(layout) {}

  void render(Tile& tile) const override {
    const PixelRect inside = coveredPixels(extent(), tile.rect);
    const std::size_t bytesPerTexel = MTLPixelFormatBytesPerTexel(texture_->pixelFormat());
    // An empty intersection needs no test of its own: it has either no rows to loop over or a
    // pixel count of zero.
    for (long y = inside.y; y < inside.maxY(); ++y) {
      const uint8_t* src =
          texture_->texels() + std::size_t(y) * texture_->bytesPerRow() + std::size_t(inside.x) * bytesPerTexel;
      readPixels(layout_, src, std::size_t(inside.width), tile.at(inside.x, y));
    }
  }

 private:
  MTLTextureRef texture_;
  PixelLayout layout_;
};

// Leaf that fills its covered pixels with one colour. The extent may be infinite, since
// coveredPixels limits it to the tile, or null, which draws nothing.
class ConstantNode final : public ImageNode {
 public:
  ConstantNode(const float (&rgba)[4], CGRect extent) : ImageNode(extent) { std::copy(rgba, rgba + 4, rgba_); }

  void render(Tile& tile) const override {
    const PixelRect inside = coveredPixels(extent(), tile.rect);
    for (long y = inside.y; y < inside.maxY(); ++y) {
      float* out = tile.at(inside.x, y);
      for (long x = 0; x < inside.width; ++x, out += 4) std::copy(rgba_, rgba_ + 4, out);
    }
  }

 private:
  float rgba_[4] = {};
};

// The two neighbours of a sample position along one axis (pixel-index units), edge pixels
// repeated, and the weight of the second.
struct Tap {
  long first = 0;
  long second = 0;
  float weight = 0;
};

// Splits a position into two clamped neighbours and a weight. Position 2.25 gives pixels 2 and 3
// with weight 0.25. Position -0.5 with lowest = 0 gives pixel 0 twice, so the edge pixel repeats
// whatever the weight is.
Tap tapAt(double position, long lowest, long highest) {
  const double below = std::floor(position);
  return {std::clamp(long(below), lowest, highest), std::clamp(long(below) + 1, lowest, highest),
          float(position - below)};
}

// Blends along x in both rows, then between the rows along y. Alpha is blended like the colours,
// which is right for premultiplied values.
void bilinear(const Tile& in, const Tap& x, const Tap& y, float* out) {
  const float* p00 = in.at(x.first, y.first);
  const float* p10 = in.at(x.second, y.first);
  const float* p01 = in.at(x.first, y.second);
  const float* p11 = in.at(x.second, y.second);
  for (int c = 0; c < 4; ++c) {
    const float bottom = p00[c] + (p10[c] - p00[c]) * x.weight;
    const float top = p01[c] + (p11[c] - p01[c]) * x.weight;
    out[c] = bottom + (top - bottom) * y.weight;
  }
}

// Draws its input through an affine transform by working backwards: each output pixel centre goes
// through the inverse to find where to sample the input. The input is first rendered into a
// temporary tile just large enough for those samples, and the cheapest of three loops then fills
// the output.
class TransformNode final : public ImageNode {
 public:
  // Needs a non-null input and an invertible transform; makeTransformNode checks the latter before
  // constructing. The extent is computed from the input before the input is moved.
  TransformNode(ImageNodeRef input, CGAffineTransform transform)
      : ImageNode(snapToWholePixels(CGRectApplyAffineTransform(input->extent(), transform))),
        input_(std::move(input)),
        transform_(transform),
        inverse_(CGAffineTransformInvert(transform)) {}

  const ImageNodeRef& input() const { return input_; }
  const CGAffineTransform& transform() const { return transform_; }

  void render(Tile& tile) const override {
    const PixelRect source = sourcePixels(tile.rect);
    if (source.empty()) return;
    Tile in(source);
    input_->render(in);
    // Tested first because a whole-pixel move also passes the axis-aligned test below, and would
    // then be sampled instead of copied.
    if (movesWholePixels()) {
      renderWholePixelMove(in, tile);
    } else if (inverse_.b == 0 && inverse_.c == 0) {
      renderAxisAligned(in, tile);
    } else {
      renderRotated(in, tile);
    }
  }

 private:
  // A move by whole pixels, the rows perhaps flipped: every pixel centre lands on a pixel
  // centre, where bilinear sampling is that pixel itself.
  bool movesWholePixels() const {
    // The column scale must be exactly 1, as rows are copied forwards in one piece; a
    // left-to-right mirror therefore goes to renderAxisAligned. A vertical flip qualifies: for
    // height 5 the inverse has d = -1 and ty = 5, taking centre 0.5 to 4.5.
    return inverse_.a == 1 && inverse_.b == 0 && inverse_.c == 0 && (inverse_.d == 1 || inverse_.d == -1) &&
           inverse_.tx == std::round(inverse_.tx) && inverse_.ty == std::round(inverse_.ty);
  }

  void renderWholePixelMove(const Tile& in, Tile& tile) const {
    const CGRect e = input_->extent();
    const long shift = long(inverse_.tx);
    const auto inside = [&](double q, double lo, double hi) { return q >= lo && q < hi; };
    // The input column rises by one with each output column, so the columns inside the extent form
    // a single run, first..end, which can be copied at once.
    long first = tile.rect.x;
    while (first < tile.rect.maxX() && !inside(double(first) + 0.5 + inverse_.tx, CGRectGetMinX(e), CGRectGetMaxX(e))) {
      ++first;
    }
    long end = first;
    while (end < tile.rect.maxX() && inside(double(end) + 0.5 + inverse_.tx, CGRectGetMinX(e), CGRectGetMaxX(e))) ++end;
    if (end == first) return;
    for (long y = tile.rect.y; y < tile.rect.maxY(); ++y) {
      // A row centre maps to a row centre, so rounding down gives the row index: 4.5 is input row
      // 4.
      const double q = inverse_.d * (double(y) + 0.5) + inverse_.ty;
      if (!inside(q, CGRectGetMinY(e), CGRectGetMaxY(e))) continue;
      std::memcpy(tile.at(first, y), in.at(first + shift, long(std::floor(q))),
                  std::size_t(end - first) * 4 * sizeof(float));
    }
  }

  // Columns and rows map independently: their taps are worked out once per tile.
  void renderAxisAligned(const Tile& in, Tile& tile) const {
    const CGRect e = input_->extent();
    std::vector<Tap> columns(std::size_t(tile.rect.width));
    std::vector<char> columnInside(columns.size());
    for (long x = tile.rect.x; x < tile.rect.maxX(); ++x) {
      const double q = inverse_.a * (double(x) + 0.5) + inverse_.tx;
      const std::size_t i = std::size_t(x - tile.rect.x);
      // Remembered separately because tapAt clamps: without this flag, the edge pixels would smear
      // over columns outside the extent.
      columnInside[i] = q >= CGRectGetMinX(e) && q < CGRectGetMaxX(e);
      // Subtracting 0.5 turns a coordinate into a pixel index, as pixel i has its centre at i +
      // 0.5. With q = 3.0 the index is 2.5, an equal mix of pixels 2 and 3.
      columns[i] = tapAt(q - 0.5, in.rect.x, in.rect.maxX() - 1);
    }
    for (long y = tile.rect.y; y < tile.rect.maxY(); ++y) {
      const double q = inverse_.d * (double(y) + 0.5) + inverse_.ty;
      if (!(q >= CGRectGetMinY(e) && q < CGRectGetMaxY(e))) continue;
      const Tap row = tapAt(q - 0.5, in.rect.y, in.rect.maxY() - 1);
      float* out = tile.row(y);
      for (std::size_t i = 0; i < columns.size(); ++i, out += 4) {
        if (columnInside[i]) bilinear(in, columns[i], row, out);
      }
    }
  }

  // With rotation or shear, both input coordinates depend on both x and y, so nothing can be
  // worked out ahead per column or row, and every pixel is mapped on its own.
  void renderRotated(const Tile& in, Tile& tile) const {
    const CGRect e = input_->extent();
    const CGAffineTransform& t = inverse_;
    for (long y = tile.rect.y; y < tile.rect.maxY(); ++y) {
      float* out = tile.row(y);
      const double py = double(y) + 0.5;
      for (long x = tile.rect.x; x < tile.rect.maxX(); ++x, out += 4) {
        const double px = double(x) + 0.5;
        const double qx = t.a * px + t.c * py + t.tx;
        const double qy = t.b * px + t.d * py + t.ty;
        // The output pointer still advances on continue, because the step is in the loop header.
        if (!(qx >= CGRectGetMinX(e) && qx < CGRectGetMaxX(e) && qy >= CGRectGetMinY(e) && qy < CGRectGetMaxY(e))) {
          continue;
        }
        bilinear(in, tapAt(qx - 0.5, in.rect.x, in.rect.maxX() - 1), tapAt(qy - 0.5, in.rect.y, in.rect.maxY() - 1),
                 out);
      }
    }
  }

  // The input pixels that bilinear samples for the centres of `rect` can touch.
  PixelRect sourcePixels(PixelRect rect) const {
    // Spans from the first pixel centre to the last, hence the size less one. A tile one pixel
    // wide gives zero width, which still maps correctly through its corners.
    const CGRect centres =
        CGRectMake(double(rect.x) + 0.5, double(rect.y) + 0.5, double(rect.width - 1), double(rect.height - 1));
    const CGRect q = CGRectApplyAffineTransform(centres, inverse_);
    const double x0 = std::floor(CGRectGetMinX(q) - 0.5);
    const double y0 = std::floor(CGRectGetMinY(q) - 0.5);
    // The end is exclusive and takes in the second tap: q = 3.0 has its first tap at 2, so the
    // span is 2..4, pixels 2 and 3.
    const double x1 = std::floor(CGRectGetMaxX(q) - 0.5) + 2;
    const double y1 = std::floor(CGRectGetMaxY(q) - 0.5) + 2;
    // Bound the request by the input's pixels before converting to integers.
    const CGRect request = CGRectIntersection(CGRectMake(x0, y0, x1 - x0, y1 - y0), input_->extent());
    if (CGRectIsEmpty(request)) return {};
    const CGRect whole = CGRectIntegral(request);
    // Widens the request by one pixel on each side, so 2..4 becomes 1..5. coveredPixels then trims
    // it to the input, so that the clamping limits given to tapAt are pixels the input really has.
    const PixelRect needed{long(CGRectGetMinX(whole)) - 1, long(CGRectGetMinY(whole)) - 1,
                           long(CGRectGetWidth(whole)) + 2, long(CGRectGetHeight(whole)) + 2};
    return coveredPixels(input_->extent(), needed);
  }

  ImageNodeRef input_;
  CGAffineTransform transform_;
  CGAffineTransform inverse_;
};

// Limits its input to a rectangle by narrowing the extent and by never letting the input write
// outside it.
class CropNode final : public ImageNode {
 public:
  CropNode(ImageNodeRef input, CGRect rect)
      : ImageNode(CGRectIntersection(input->extent(), rect)), input_(std::move(input)) {}

  void render(Tile& tile) const override {
    const PixelRect inside = coveredPixels(extent(), tile.rect);
    if (inside.empty()) return;
    // When the crop covers the whole tile, the input can draw straight into it, saving a temporary
    // tile and a copy.
    if (inside.x == tile.rect.x && inside.y == tile.rect.y && inside.width == tile.rect.width &&
        inside.height == tile.rect.height) {
      input_->render(tile);
      return;
    }
    // The input would fill the tile beyond the crop as well, so it draws into a tile of just the
    // covered pixels.
    Tile part(inside);
    input_->render(part);
    copyInto(part, tile);
  }

 private:
  ImageNodeRef input_;
};

// Blends a source over a background inside the background's extent. Where the source has no
// pixels, the background stays as rendered.
class SourceAtopNode final : public ImageNode {
 public:
  SourceAtopNode(ImageNodeRef source, ImageNodeRef background)
      : ImageNode(background->extent()), source_(std::move(source)), background_(std::move(background)) {}

  void render(Tile& tile) const override {
    // The background goes in first, since the blend below reads it from the tile and overwrites it
    // in place.
    background_->render(tile);
    // The inner call keeps the background's pixels, the outer one those of them that the source
    // also covers.
    const PixelRect both = coveredPixels(source_->extent(), coveredPixels(extent(), tile.rect));
    if (both.empty()) return;
    Tile source(both);
    source_->render(source);
    for (long y = both.y; y < both.maxY(); ++y) {
      const float* s = source.row(y);
      float* d = tile.at(both.x, y);
      for (long x = 0; x < both.width; ++x, s += 4, d += 4) {
        const float keep = 1.0f - s[3];
        const float backgroundAlpha = d[3];
        // Values are premultiplied, so the source is scaled by the background's alpha only. Source
        // 0.5 with alpha 0.5 over background 0.2 with alpha 1 gives 0.5 * 1 + 0.2 * 0.5 = 0.6. The
        // loop stops before channel 3, which leaves the background's alpha in place.
        for (int c = 0; c < 3; ++c) d[c] = s[c] * backgroundAlpha + d[c] * keep;
      }
    }
  }

 private:
  ImageNodeRef source_;
  ImageNodeRef background_;
};

}  // namespace

PixelRect intersect(PixelRect a, PixelRect b) {
  const long x0 = std::max(a.x, b.x);
  const long y0 = std::max(a.y, b.y);
  const long x1 = std::min(a.maxX(), b.maxX());
  const long y1 = std::min(a.maxY(), b.maxY());
  // Disjoint rectangles get a size of zero instead of a negative one.
  return {x0, y0, std::max(0L, x1 - x0), std::max(0L, y1 - y0)};
}

// The result always lies within `within`, even for an infinite extent, so callers can index a tile
// of that rectangle with it.
PixelRect coveredPixels(CGRect extent, PixelRect within) {
  if (CGRectIsEmpty(extent) || within.empty()) return {within.x, within.y, 0, 0};
  const auto [x0, x1] = coveredSpan(CGRectGetMinX(extent), CGRectGetMaxX(extent), within.x, within.maxX());
  const auto [y0, y1] = coveredSpan(CGRectGetMinY(extent), CGRectGetMaxY(extent), within.y, within.maxY());
  return {x0, y0, x1 - x0, y1 - y0};
}

ImageNodeRef makePixelBufferNode(CVPixelBufferRef buffer, PixelLayout layout) {
  return std::make_shared<PixelBufferNode>(std::move(buffer), layout);
}

ImageNodeRef makeTextureNode(MTLTextureRef texture, PixelLayout layout) {
  return std::make_shared<TextureNode>(std::move(texture), layout);
}

ImageNodeRef makeConstantNode(const float (&rgba)[4], CGRect extent) {
  return std::make_shared<ConstantNode>(rgba, extent);
}

ImageNodeRef makeTransformNode(ImageNodeRef input, CGAffineTransform transform) {
  // A transform without an inverse squashes the image to a line or a point, which covers no area,
  // so the result is a clear image with a null extent.
  if (!CGAffineTransformIsInvertible(transform)) {
    static constexpr float kClear[4] = {0, 0, 0, 0};
    return makeConstantNode(kClear, CGRectNull);
  }
  // A transform of a transform samples the original input once, through both.
  if (const auto inner = std::dynamic_pointer_cast<const TransformNode>(input)) {
    // The inner transform is applied first, so it comes first in the product. The recursive call
    // tests the product again: a move by 3 followed by one by -3 is the identity and returns the
    // original input.
    return makeTransformNode(inner->input(), CGAffineTransformConcat(inner->transform(), transform));
  }
  if (CGAffineTransformIsIdentity(transform)) return input;
  return std::make_shared<TransformNode>(std::move(input), transform);
}

// A crop stops transforms from being joined across it: a transform placed on top samples the
// cropped image, repeating the pixels at the crop's border. The input must not be null, as its
// extent is read at once.
ImageNodeRef makeCropNode(ImageNodeRef input, CGRect rect) {
  return std::make_shared<CropNode>(std::move(input), rect);
}

ImageNodeRef makeSourceAtopNode(ImageNodeRef source, ImageNodeRef background) {
  // Neither argument may be null: the background's extent is read here, the source's when
  // rendering.
  return std::make_shared<SourceAtopNode>(std::move(source), std::move(background));
}

}  // namespace coreimage_detail
