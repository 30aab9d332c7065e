// Images: recipes evaluated when a context renders them. Image space has its origin at the
// bottom left. An image made from a pixel buffer is upright (the buffer's top row is the
// image's top); an image made from a texture has the texture's first row at y = 0, so it
// appears upside down compared with the texture's top-left origin.
#pragma once

#include <memory>

#include "coreimage/CGColorSpace.h"
#include "coreimage/CGGeometry.h"
#include "corevideo/CVPixelBuffer.h"
#include "metal/MTLTexture.h"

namespace coreimage_detail {
class ImageNode;
}

// The orientations an image can be re-oriented by, as the image-property codes number them.
enum CGImagePropertyOrientation : unsigned {
  kCGImagePropertyOrientationUp = 1,
  kCGImagePropertyOrientationUpMirrored = 2,    // mirrored left to right
  kCGImagePropertyOrientationDown = 3,          // turned half way round
  kCGImagePropertyOrientationDownMirrored = 4,  // mirrored top to bottom
};

class CIImage;
using CIImageRef = std::shared_ptr<const CIImage>;

class CIImage {
 public:
  // Null for a null buffer or a pixel format this layer cannot read. The image keeps the
  // buffer; its pixels are read when the image is rendered.
  static CIImageRef imageWithCVPixelBuffer(const CVPixelBufferRef& buffer);
  // Null for a null texture. The image keeps the texture.
  static CIImageRef imageWithMTLTexture(const MTLTextureRef& texture);
  // Opaque black everywhere (an infinite extent); crop it to use it.
  static CIImageRef blackImage();
  // Nothing: a null extent, transparent when rendered.
  static CIImageRef emptyImage();

  CGRect extent() const;
  CGColorSpaceRef colorSpace() const { return colorSpace_; }

  // The image mapped through `transform`, sampled bilinearly; edge pixels repeat up to the
  // border of the transformed extent, beyond which the image is transparent.
  CIImageRef imageByApplyingTransform(CGAffineTransform transform) const;
  // The image re-oriented within its own extent. Orientations 1 to 4 are known; any other
  // value gives the image unchanged.
  CIImageRef imageByApplyingOrientation(int orientation) const;
  // The part of the image inside `rect`; its extent is the intersection.
  CIImageRef imageByCroppingToRect(CGRect rect) const;

  CIImage(std::shared_ptr<const coreimage_detail::ImageNode> node, CGColorSpaceRef colorSpace);
  const std::shared_ptr<const coreimage_detail::ImageNode>& node() const { return node_; }

 private:
  std::shared_ptr<const coreimage_detail::ImageNode> node_;
  CGColorSpaceRef colorSpace_;
};
