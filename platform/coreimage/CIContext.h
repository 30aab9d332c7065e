// Renders images into textures and pixel buffers, in bands of rows spread over the thread pool.
// Only whole pixels are rendered: the bounds are widened to whole pixels first. Pixels of the
// bounds where the image has nothing are written transparent (all zero).
#pragma once

#include <memory>

#include "coreimage/CGColorSpace.h"
#include "coreimage/CGGeometry.h"
#include "coreimage/CIImage.h"
#include "corevideo/CVPixelBuffer.h"
#include "metal/MTLCommandBuffer.h"
#include "metal/MTLTexture.h"

class CIContext;
using CIContextRef = std::shared_ptr<const CIContext>;

class CIContext {
 public:
  // A context with the default options.
  static CIContextRef context();

  // Renders `bounds` of the image into the texture, following the texture's top-left origin:
  // the bounds' bottom row (smallest y) lands in the texture's first row. What falls outside
  // the texture is dropped; texels outside the bounds keep their values. The write is the
  // GPU's (a managed texture then needs synchronising before the CPU reads it). The work is
  // done before the call returns, with or without a command buffer.
  void render(const CIImageRef& image, const MTLTextureRef& texture, const MTLCommandBufferRef& commandBuffer,
              CGRect bounds, const CGColorSpaceRef& colorSpace) const;
  // Renders `bounds` of the image into the pixel buffer upright: the bounds' bottom-left
  // corner lands at the buffer's bottom-left pixel.
  void render(const CIImageRef& image, const CVPixelBufferRef& buffer, CGRect bounds,
              const CGColorSpaceRef& colorSpace) const;
};
