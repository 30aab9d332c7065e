/*
 * Evaluates an image's node tree over a pixel area and stores the result in a texture or a pixel
 * buffer. Both render methods look up the destination's memory layout, cut the bounds to an area
 * that fits, and pass a row-writing callback to renderRows. That splits the area into bands,
 * renders each into its own float tile and hands the rows to the callback, which picks the
 * destination row.
 */
#include "coreimage/CIContext.h"

#include <tbb/parallel_for.h>

#include <algorithm>

#include "ImageNode.h"

using namespace coreimage_detail;

namespace {

constexpr long kBandRows = 32;

// The whole pixels of `bounds`, at most `width` x `height` of them from its bottom-left corner.
PixelRect renderArea(CGRect bounds, std::size_t width, std::size_t height) {
  // Infinite bounds count as nothing to render here, just like empty ones.
  if (CGRectIsEmpty(bounds) || CGRectIsInfinite(bounds)) return {};
  const CGRect whole = CGRectIntegral(bounds);
  // The size is cut, but the corner stays: bounds 100 wide from x = 10 into a 64-wide target
  // render image columns 10..73 into target columns 0..63.
  return {long(CGRectGetMinX(whole)), long(CGRectGetMinY(whole)), std::min(long(CGRectGetWidth(whole)), long(width)),
          std::min(long(CGRectGetHeight(whole)), long(height))};
}

// Evaluates `area` of the image band by band; store(y, rgba) receives image row y.
template <typename Store>
void renderRows(const ImageNode& image, PixelRect area, const Store& store) {
  if (area.empty()) return;
  // Rounded up so that a short last band is kept: 70 rows make bands of 32, 32 and 6.
  const long bands = (area.height + kBandRows - 1) / kBandRows;
  // Bands may run at the same time, so store must be callable from several threads; image rows do
  // not overlap between bands. The call returns once all bands are finished.
  tbb::parallel_for(0L, bands, [&](long band) {
    const long y0 = area.y + band * kBandRows;
    Tile tile(PixelRect{area.x, y0, area.width, std::min(kBandRows, area.maxY() - y0)});
    image.render(tile);
    for (long y = tile.rect.y; y < tile.rect.maxY(); ++y) store(y, tile.row(y));
  });
}

}  // namespace

CIContextRef CIContext::context() { return std::make_shared<const CIContext>(); }

void CIContext::render(const CIImageRef& image, const MTLTextureRef& texture,
                       const MTLCommandBufferRef& /*commandBuffer*/, CGRect bounds,
                       const CGColorSpaceRef& /*colorSpace*/) const {
  if (!image || !texture) return;
  const auto layout = layoutOfTexture(texture->pixelFormat());
  if (!layout) return;
  const PixelRect area = renderArea(bounds, texture->width(), texture->height());
  uint8_t* texels = texture->texels();
  renderRows(*image->node(), area, [&](long y, const float* rgba) {
    writePixels(*layout, rgba, std::size_t(area.width), texels + std::size_t(y - area.y) * texture->bytesPerRow());
  });
  // Marked after renderRows has returned, when the texels are complete.
  texture->markWrittenByGPU();
}

void CIContext::render(const CIImageRef& image, const CVPixelBufferRef& buffer, CGRect bounds,
                       const CGColorSpaceRef& /*colorSpace*/) const {
  if (!image || !buffer) return;
  const auto layout = layoutOfPixelBuffer(CVPixelBufferGetPixelFormatType(buffer));
  if (!layout) return;
  const long height = long(CVPixelBufferGetHeight(buffer));
  const PixelRect area = renderArea(bounds, CVPixelBufferGetWidth(buffer), std::size_t(height));
  const std::size_t bytesPerRow = CVPixelBufferGetBytesPerRow(buffer);
  // One lock spans all bands, and the base address is fetched while it is held.
  CVPixelBufferLockBaseAddress(buffer, 0);
  auto* base = static_cast<uint8_t*>(CVPixelBufferGetBaseAddress(buffer));
  renderRows(*image->node(), area, [&](long y, const float* rgba) {
    // Counts rows from the end because memory starts with the top row: in a buffer 10 high, the
    // area's lowest row goes to row 9.
    writePixels(*layout, rgba, std::size_t(area.width), base + std::size_t(height - 1 - (y - area.y)) * bytesPerRow);
  });
  CVPixelBufferUnlockBaseAddress(buffer, 0);
}
