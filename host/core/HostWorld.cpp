/*
 * Allocates a pixel buffer and describes it in a PF_EffectWorld held by the same object. The
 * constructor derives the row stride from the layout's pixel size and stores a back pointer,
 * through which Of gets from the record to its owner.
 */
#include "core/HostWorld.h"

#include "core/HostError.h"

namespace qm {

std::size_t PixelSize(uint32_t pixel_format) {
  switch (pixel_format) {
    case PF_PixelFormat_ARGB32:
    case PrPixelFormat_BGRA_4444_8u:
    case PrPixelFormat_VUYA_4444_8u:
      return 4;
    case PF_PixelFormat_ARGB64:
      return 8;
    case PF_PixelFormat_ARGB128:
    case PrPixelFormat_BGRA_4444_32f:
    case PrPixelFormat_VUYA_4444_32f:
      return 16;
    default:
      return 0;
  }
}

HostWorld::HostWorld(A_long width, A_long height, uint32_t pixel_format, A_long extra_row_bytes)
    : pixel_format_(pixel_format) {
  const std::size_t pixel = PixelSize(pixel_format);
  if (pixel == 0 || width <= 0 || height <= 0 || extra_row_bytes < 0) {
    throw HostError("invalid world layout", ExitStatus::kEffect);
  }
  world_.width = width;
  world_.height = height;
  // The stride in bytes: 1920 pixels of 8 bytes with 64 extra bytes give 15424.
  world_.rowbytes = static_cast<A_long>(static_cast<std::size_t>(width) * pixel) + extra_row_bytes;
  pixels_.resize(static_cast<std::size_t>(world_.rowbytes) * static_cast<std::size_t>(height));
  world_.data = pixels_.data();
  world_.extent_hint = {0, 0, width, height};
  world_.pix_aspect_ratio = {1, 1};
  // Copying is deleted, so this address stays right for the object's whole life.
  world_.platform_ref = this;
}

HostWorld* HostWorld::Of(const PF_EffectWorld* world) {
  return world != nullptr ? static_cast<HostWorld*>(world->platform_ref) : nullptr;
}

}  // namespace qm
