// Host worlds into textures and back on the thread pool, each row converted straight between
// the host's memory and the texture's, in one pass over both.
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstring>

#include "ae/world.h"
#include "engine/FrameTransfer.h"
#include "engine/HostLayout.h"

namespace {

constexpr NSUInteger kTaskBytes = 64 * 1024;  // texels a transfer task converts at least
constexpr std::size_t kBouncePixels = 256;
// A transfer that writes more than this is streamed past the cache, which could not hold it
// for the next pass anyway.
constexpr NSUInteger kStreamedBytes = 16 << 20;

struct Transfer {
  HostLayout layout;
  HostPixelConversions convert;  // for the instruction set the kernels use
  std::size_t hostPixel;         // bytes per host pixel
  std::size_t texel;             // bytes per texel
  NSUInteger width;              // texture size
  NSUInteger height;
  NSUInteger rowBytes;  // bytes of a row of texels
  PixelStores stores;
};

// The transfer between a texture and a world of `layout`, when the texture holds that layout.
bool describe(const MTLTextureRef& texture, const PF_EffectWorld* world, int32_t pixelFormat, Transfer& transfer) {
  const HostLayout layout = hostLayoutOf(pixelFormat);
  if (layout == HostLayout::none || texture == nullptr || world == nullptr ||
      texture->pixelFormat() != textureFormatOf(layout)) {
    return false;
  }
  const std::size_t texel = MTLPixelFormatBytesPerTexel(texture->pixelFormat());
  transfer = {layout,
              hostPixelConversions(qmk::kernelIsa()),
              hostPixelBytes(layout),
              texel,
              texture->width(),
              texture->height(),
              texture->width() * texel,
              PixelStores::cached};
  if (transfer.rowBytes * transfer.height > kStreamedBytes) transfer.stores = PixelStores::streamed;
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
  if (aligned(host, t)) return t.convert.toTexels(t.layout, host, texels, count, t.stores);
  alignas(16) uint8_t bounce[kBouncePixels * 16];
  for (NSUInteger done = 0; done < count; done += kBouncePixels) {
    const NSUInteger n = std::min<NSUInteger>(kBouncePixels, count - done);
    std::memcpy(bounce, host + done * t.hostPixel, n * t.hostPixel);
    t.convert.toTexels(t.layout, bounce, texels + done * t.texel, n, t.stores);
  }
}

void texelsToRow(const Transfer& t, const uint8_t* texels, uint8_t* host, NSUInteger count) {
  if (aligned(host, t)) return t.convert.toHostPixels(t.layout, texels, host, count, t.stores);
  alignas(16) uint8_t bounce[kBouncePixels * 16];
  for (NSUInteger done = 0; done < count; done += kBouncePixels) {
    const NSUInteger n = std::min<NSUInteger>(kBouncePixels, count - done);
    t.convert.toHostPixels(t.layout, texels + done * t.texel, bounce, n, PixelStores::cached);
    std::memcpy(host + done * t.hostPixel, bounce, n * t.hostPixel);
  }
}

// row(y) for y in [0, rows), in tasks of at least kTaskBytes of texels.
template <typename RowFunction>
void forEachRow(const Transfer& t, NSUInteger rows, RowFunction&& row) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer cannot follow oneTBB's synchronisation (the library is not instrumented).
  for (NSUInteger y = 0; y < rows; ++y) row(y);
#else
  const NSUInteger grain = std::max<NSUInteger>(1, kTaskBytes / t.rowBytes);
  tbb::parallel_for(tbb::blocked_range<NSUInteger>(0, rows, grain), [&](const auto& range) {
    for (NSUInteger y = range.begin(); y != range.end(); ++y) row(y);
  });
#endif
}

}  // namespace

void EffectWorld_to_inTexture(PF_InData* /*context*/, const MTLTextureRef& texture, const PF_EffectWorld* world,
                              int32_t pixelFormat) {
  Transfer t{};
  if (!describe(texture, world, pixelFormat, t)) return;
  // Texels the world has no pixel for are transparent black.
  const NSUInteger width = coveredWidth(t, *world);
  const NSUInteger height = coveredHeight(t, *world);
  // Every texel is written, so what a kernel wrote before is gone for the CPU too.
  uint8_t* texels = texture->replaceableTexels(MTLRegionMake2D(0, 0, t.width, t.height), 0);
  if (texels == nullptr) return;
  const NSUInteger pitch = texture->bytesPerRow();
  forEachRow(t, t.height, [&](NSUInteger y) {
    uint8_t* row = texels + y * pitch;
    const NSUInteger filled = y < height ? width : 0;
    if (filled > 0) rowToTexels(t, hostRow(*world, y), row, filled);
    std::memset(row + filled * t.texel, 0, t.rowBytes - filled * t.texel);
  });
}

void Texture_to_EffectWorld(PF_InData* /*context*/, const MTLTextureRef& texture, PF_EffectWorld* world,
                            int32_t pixelFormat) {
  Transfer t{};
  if (!describe(texture, world, pixelFormat, t)) return;
  const NSUInteger width = coveredWidth(t, *world);
  const NSUInteger height = coveredHeight(t, *world);
  if (width == 0 || height == 0) return;
  const uint8_t* texels = texture->readableTexels(MTLRegionMake2D(0, 0, width, height), 0);
  if (texels == nullptr) return;
  const NSUInteger pitch = texture->bytesPerRow();
  forEachRow(t, height, [&](NSUInteger y) { texelsToRow(t, texels + y * pitch, hostRow(*world, y), width); });
}
