// Host worlds into textures and back on the thread pool, a few rows at a time through memory
// of the task's own that stays in the cache: an upload converts rows there and replaces that
// band of the texture; a read-back reads a band there and converts it.
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "ae/world.h"
#include "engine/HostLayout.h"
#include "engine/My_Keying_Vision.h"

namespace {

constexpr NSUInteger kBandBytes = 64 * 1024;  // texels a transfer task holds at once
constexpr std::size_t kBouncePixels = 256;

struct Transfer {
  HostLayout layout;
  HostPixelConversions convert;  // for the instruction set the kernels use
  std::size_t hostPixel;  // bytes per host pixel
  std::size_t texel;      // bytes per texel
  NSUInteger width;       // texture size
  NSUInteger height;
  NSUInteger pitch;       // bytes per row of packed texels
};

// The transfer between a texture and a world of `layout`, when the texture holds that layout.
bool describe(const MTLTextureRef& texture, const PF_EffectWorld* world, int32_t pixelFormat, Transfer& transfer) {
  const HostLayout layout = hostLayoutOf(pixelFormat);
  if (layout == HostLayout::none || texture == nullptr || world == nullptr ||
      texture->pixelFormat() != textureFormatOf(layout)) {
    return false;
  }
  const std::size_t texel = MTLPixelFormatBytesPerTexel(texture->pixelFormat());
  transfer = {layout, hostPixelConversions(qmk::kernelIsa()), hostPixelBytes(layout), texel, texture->width(), texture->height(), texture->width() * texel};
  return true;
}

// The columns and rows of the texture that the world has pixels for.
NSUInteger coveredWidth(const Transfer& t, const PF_EffectWorld& world) {
  return world.data != nullptr ? std::min<NSUInteger>(t.width, static_cast<NSUInteger>(std::max(world.width, 0))) : 0;
}
NSUInteger coveredHeight(const Transfer& t, const PF_EffectWorld& world) {
  return world.data != nullptr ? std::min<NSUInteger>(t.height, static_cast<NSUInteger>(std::max(world.height, 0))) : 0;
}

uint8_t* hostRow(const PF_EffectWorld& world, NSUInteger y) {
  return static_cast<uint8_t*>(world.data) + static_cast<std::ptrdiff_t>(y) * world.rowbytes;
}

// Host rows need not be aligned for the layout's channel type; those that are not go
// through an aligned buffer.
bool aligned(const void* p, const Transfer& t) {
  return reinterpret_cast<std::uintptr_t>(p) % std::min<std::size_t>(t.hostPixel, 4) == 0;
}

void rowToTexels(const Transfer& t, const uint8_t* host, uint8_t* texels, NSUInteger count) {
  if (aligned(host, t)) return t.convert.toTexels(t.layout, host, texels, count);
  alignas(16) uint8_t bounce[kBouncePixels * 16];
  for (NSUInteger done = 0; done < count; done += kBouncePixels) {
    const NSUInteger n = std::min<NSUInteger>(kBouncePixels, count - done);
    std::memcpy(bounce, host + done * t.hostPixel, n * t.hostPixel);
    t.convert.toTexels(t.layout, bounce, texels + done * t.texel, n);
  }
}

void texelsToRow(const Transfer& t, const uint8_t* texels, uint8_t* host, NSUInteger count) {
  if (aligned(host, t)) return t.convert.toHostPixels(t.layout, texels, host, count);
  alignas(16) uint8_t bounce[kBouncePixels * 16];
  for (NSUInteger done = 0; done < count; done += kBouncePixels) {
    const NSUInteger n = std::min<NSUInteger>(kBouncePixels, count - done);
    t.convert.toHostPixels(t.layout, texels + done * t.texel, bounce, n);
    std::memcpy(host + done * t.hostPixel, bounce, n * t.hostPixel);
  }
}

// row(y) for y in [0, rows), in tasks of about `grain` rows.
template <typename RowFunction>
void forEachRow(NSUInteger rows, NSUInteger grain, RowFunction&& row) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer cannot follow oneTBB's synchronisation (the library is not instrumented).
  for (NSUInteger y = 0; y < rows; ++y) row(y);
#else
  tbb::parallel_for(tbb::blocked_range<NSUInteger>(0, rows, grain), [&](const auto& range) {
    for (NSUInteger y = range.begin(); y != range.end(); ++y) row(y);
  });
#endif
}

// band(y0, rows, texels) for bands of rows that together cover the texture, each with memory
// of its own for that many rows of texels, small enough to stay in the core's cache.
template <typename BandFunction>
void forEachBand(const Transfer& t, BandFunction&& band) {
  const NSUInteger rows = std::max<NSUInteger>(1, kBandBytes / t.pitch);
  const NSUInteger bands = (t.height + rows - 1) / rows;
  forEachRow(bands, 1, [&](NSUInteger b) {
    const NSUInteger y0 = b * rows;
    const NSUInteger count = std::min(rows, t.height - y0);
    // Kept by the thread for its next band, so that no band pays for fresh memory.
    thread_local std::vector<uint8_t> texels;
    if (texels.size() < count * t.pitch) texels.resize(count * t.pitch);
    band(y0, count, texels.data());
  });
}

}  // namespace

void My_Keying_Vision::EffectWorld_to_inTexture(PF_InData* /*context*/, const MTLTextureRef& texture,
                                                const PF_EffectWorld* world, int32_t pixelFormat) {
  Transfer t{};
  if (!describe(texture, world, pixelFormat, t)) return;
  // Texels the world has no pixel for are transparent black.
  const NSUInteger width = coveredWidth(t, *world);
  const NSUInteger height = coveredHeight(t, *world);
  forEachBand(t, [&](NSUInteger y0, NSUInteger count, uint8_t* texels) {
    for (NSUInteger i = 0; i < count; ++i) {
      uint8_t* row = texels + i * t.pitch;
      const NSUInteger filled = y0 + i < height ? width : 0;
      if (filled > 0) rowToTexels(t, hostRow(*world, y0 + i), row, filled);
      std::memset(row + filled * t.texel, 0, t.pitch - filled * t.texel);
    }
    texture->replaceRegion(MTLRegionMake2D(0, y0, t.width, count), 0, texels, t.pitch);
  });
  // The bands together replaced every texel: what a kernel wrote before is gone for the CPU too.
  if (texture->storageMode() == MTLStorageModeManaged && commandQueue != nullptr) {
    const MTLCommandBufferRef commandBuffer = commandQueue->commandBuffer();
    const MTLBlitCommandEncoderRef blit = commandBuffer->blitCommandEncoder();
    blit->synchronizeTexture(texture, 0, 0);
    blit->endEncoding();
    commandBuffer->commit();
    commandBuffer->waitUntilCompleted();
  }
}

void My_Keying_Vision::Texture_to_EffectWorld(PF_InData* /*context*/, const MTLTextureRef& texture,
                                              PF_EffectWorld* world, int32_t pixelFormat) {
  Transfer t{};
  if (!describe(texture, world, pixelFormat, t)) return;
  const NSUInteger width = coveredWidth(t, *world);
  const NSUInteger height = coveredHeight(t, *world);
  if (width == 0) return;
  forEachBand(t, [&](NSUInteger y0, NSUInteger count, uint8_t* texels) {
    if (y0 >= height) return;
    count = std::min(count, height - y0);
    texture->getBytes(texels, t.pitch, MTLRegionMake2D(0, y0, t.width, count), 0);
    for (NSUInteger i = 0; i < count; ++i) texelsToRow(t, texels + i * t.pitch, hostRow(*world, y0 + i), width);
  });
}
