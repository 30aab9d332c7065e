/*
 * Wraps recipe nodes in immutable images. The factories make leaf nodes from buffers, textures or
 * constants, and each imageBy method returns a new image whose node refers to this one's, leaving
 * the original unchanged. Pixels are computed only when a context renders the tree.
 */
#include "coreimage/CIImage.h"

#include "ImageNode.h"

using namespace coreimage_detail;

CIImage::CIImage(std::shared_ptr<const ImageNode> node, CGColorSpaceRef colorSpace)
    : node_(std::move(node)), colorSpace_(std::move(colorSpace)) {}

CIImageRef CIImage::imageWithCVPixelBuffer(const CVPixelBufferRef& buffer) {
  if (!buffer) return nullptr;
  const auto layout = layoutOfPixelBuffer(CVPixelBufferGetPixelFormatType(buffer));
  // Rejecting unknown formats here means that a node always receives a layout it can be read with.
  if (!layout) return nullptr;
  return std::make_shared<CIImage>(makePixelBufferNode(buffer, *layout), CGColorSpaceCreateWithName(kCGColorSpaceSRGB));
}

CIImageRef CIImage::imageWithMTLTexture(const MTLTextureRef& texture) {
  if (!texture) return nullptr;
  const auto layout = layoutOfTexture(texture->pixelFormat());
  if (!layout) return nullptr;
  return std::make_shared<CIImage>(makeTextureNode(texture, *layout), CGColorSpaceCreateWithName(kCGColorSpaceSRGB));
}

CIImageRef CIImage::blackImage() {
  // Built once, on first use, and shared by all callers; initialisation of a local static is
  // thread-safe, and images are immutable.
  static const CIImageRef black = [] {
    static constexpr float kBlack[4] = {0, 0, 0, 1};
    return std::make_shared<CIImage>(makeConstantNode(kBlack, CGRectInfinite), CGColorSpaceCreateDeviceRGB());
  }();
  return black;
}

CIImageRef CIImage::emptyImage() {
  static const CIImageRef empty = [] {
    static constexpr float kClear[4] = {0, 0, 0, 0};
    return std::make_shared<CIImage>(makeConstantNode(kClear, CGRectNull), nullptr);
  }();
  return empty;
}

CGRect CIImage::extent() const { return node_->extent(); }

CIImageRef CIImage::imageByApplyingTransform(CGAffineTransform transform) const {
  return std::make_shared<CIImage>(makeTransformNode(node_, transform), colorSpace_);
}

CIImageRef CIImage::imageByApplyingOrientation(int orientation) const {
  const CGRect e = extent();
  // A null or infinite extent has no usable centre line to mirror about, so the image is returned
  // with the same node.
  if (CGRectIsEmpty(e) || CGRectIsInfinite(e)) return std::make_shared<CIImage>(node_, colorSpace_);
  // Mirror about the extent's centre lines, so the extent stays where it is.
  const double spanX = CGRectGetMinX(e) + CGRectGetMaxX(e);
  // Mirroring maps y to spanY - y: for an extent from 2 to 6 the span is 8, so 2 and 6 swap and
  // the extent stays in place.
  const double spanY = CGRectGetMinY(e) + CGRectGetMaxY(e);
  switch (orientation) {
    case kCGImagePropertyOrientationUpMirrored:
      return imageByApplyingTransform(CGAffineTransformMake(-1, 0, 0, 1, spanX, 0));
    case kCGImagePropertyOrientationDown:
      return imageByApplyingTransform(CGAffineTransformMake(-1, 0, 0, -1, spanX, spanY));
    case kCGImagePropertyOrientationDownMirrored:
      return imageByApplyingTransform(CGAffineTransformMake(1, 0, 0, -1, 0, spanY));
    default:
      // A new wrapper is needed because this object cannot hand out a shared pointer to itself;
      // the node is shared, not copied.
      return std::make_shared<CIImage>(node_, colorSpace_);
  }
}

CIImageRef CIImage::imageByCroppingToRect(CGRect rect) const {
  // The colour space tag passes through unchanged, as in the other derived images.
  return std::make_shared<CIImage>(makeCropNode(node_, rect), colorSpace_);
}
