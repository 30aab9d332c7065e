// The recipe behind an image: a tree of immutable nodes, evaluated on demand one rectangle of
// whole pixels at a time. A pixel (i, j) is the unit square at (i, j); it belongs to an image
// when its centre lies inside the image's extent, and is transparent (all zero) otherwise.
#pragma once

#include <memory>
#include <vector>

#include "PixelLayout.h"
#include "coreimage/CGGeometry.h"
#include "corevideo/CVPixelBuffer.h"
#include "metal/MTLTexture.h"

namespace coreimage_detail {

struct PixelRect {
  long x = 0;
  long y = 0;
  long width = 0;
  long height = 0;

  bool empty() const { return width <= 0 || height <= 0; }
  long maxX() const { return x + width; }
  long maxY() const { return y + height; }
};

// The pixels of `within` whose centres lie inside `extent`.
PixelRect coveredPixels(CGRect extent, PixelRect within);
PixelRect intersect(PixelRect a, PixelRect b);

// Premultiplied RGBA floats of a pixel rectangle; row 0 is the rectangle's bottom row.
struct Tile {
  explicit Tile(PixelRect r) : rect(r), rgba(std::size_t(r.width) * std::size_t(r.height) * 4, 0.0f) {}

  float* row(long y) { return rgba.data() + std::size_t(y - rect.y) * std::size_t(rect.width) * 4; }
  const float* row(long y) const { return rgba.data() + std::size_t(y - rect.y) * std::size_t(rect.width) * 4; }
  float* at(long x, long y) { return row(y) + std::size_t(x - rect.x) * 4; }
  const float* at(long x, long y) const { return row(y) + std::size_t(x - rect.x) * 4; }

  PixelRect rect;
  std::vector<float> rgba;
};

class ImageNode {
 public:
  explicit ImageNode(CGRect extent) : extent_(extent) {}
  virtual ~ImageNode() = default;
  ImageNode(const ImageNode&) = delete;
  ImageNode& operator=(const ImageNode&) = delete;

  CGRect extent() const { return extent_; }
  // Fills `tile` (zeroed by the caller) with this image's pixels over tile.rect.
  virtual void render(Tile& tile) const = 0;

 private:
  CGRect extent_;
};

using ImageNodeRef = std::shared_ptr<const ImageNode>;

// Upright: the buffer's top row is the image's top row (largest y).
ImageNodeRef makePixelBufferNode(CVPixelBufferRef buffer, PixelLayout layout);
// The texture's first row is the image's bottom row (y = 0).
ImageNodeRef makeTextureNode(MTLTextureRef texture, PixelLayout layout);
// One colour over `extent`.
ImageNodeRef makeConstantNode(const float (&rgba)[4], CGRect extent);
// `input` mapped through `transform`, sampled bilinearly; consecutive transforms are joined
// into one, so the input is sampled once.
ImageNodeRef makeTransformNode(ImageNodeRef input, CGAffineTransform transform);
ImageNodeRef makeCropNode(ImageNodeRef input, CGRect rect);
// `source` over `background` where the background is, keeping the background's alpha.
ImageNodeRef makeSourceAtopNode(ImageNodeRef source, ImageNodeRef background);

}  // namespace coreimage_detail
