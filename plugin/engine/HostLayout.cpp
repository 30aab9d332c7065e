/*
 * Turns the host's pixel format code into a layout, from which the texture format and the bytes
 * per pixel follow. It also picks the pair of conversion routines for an instruction set.
 */
#include "engine/HostLayout.h"

#include "ae/pixel_formats.h"

HostLayout hostLayoutOf(int32_t pixelFormat) {
  // RenderFrame passes the code on as a signed number; the cast restores the unsigned value.
  switch (static_cast<uint32_t>(pixelFormat)) {
    case PF_PixelFormat_ARGB32:
      return HostLayout::argb8;
    case PF_PixelFormat_ARGB64:
      return HostLayout::argb16;
    case PF_PixelFormat_ARGB128:
      return HostLayout::argb32;
    case PrPixelFormat_VUYA_4444_8u:
      return HostLayout::vuya8;
    case PrPixelFormat_VUYA_4444_32f:
      return HostLayout::vuya32;
    case PrPixelFormat_BGRA_4444_8u:
      return HostLayout::bgra8;
    case PrPixelFormat_BGRA_4444_32f:
      return HostLayout::bgra32;
    default:
      return HostLayout::none;
  }
}

// Only the channel depth decides, not the channel order: argb8 and bgra8 share one format. Listing
// every layout without a default lets the compiler warn about a new one.
MTLPixelFormat textureFormatOf(HostLayout layout) {
  switch (layout) {
    case HostLayout::argb32:
    case HostLayout::vuya32:
    case HostLayout::bgra32:
      return MTLPixelFormatRGBA32Float;
    case HostLayout::argb16:
      return MTLPixelFormatRGBA16Float;
    case HostLayout::argb8:
    case HostLayout::vuya8:
    case HostLayout::bgra8:
    case HostLayout::none:
      break;
  }
  return MTLPixelFormatRGBA8Unorm;
}

std::size_t hostPixelBytes(HostLayout layout) {
  switch (layout) {
    case HostLayout::argb8:
    case HostLayout::vuya8:
    case HostLayout::bgra8:
      return 4;
    case HostLayout::argb16:
      // Four channels of two bytes each.
      return 8;
    case HostLayout::argb32:
    case HostLayout::vuya32:
    case HostLayout::bgra32:
      return 16;
    case HostLayout::none:
      break;
  }
  // Zero marks an unknown layout, although textureFormatOf still gives it a format.
  return 0;
}

// Both directions come from the same instruction set. Nothing is checked here, so the caller must
// pass one the processor supports.
HostPixelConversions hostPixelConversions(qmk::Isa isa) {
  switch (isa) {
    case qmk::Isa::avx512:
      return {hostPixelsToTexels<qmk::Isa::avx512>, texelsToHostPixels<qmk::Isa::avx512>};
    case qmk::Isa::avx2:
      return {hostPixelsToTexels<qmk::Isa::avx2>, texelsToHostPixels<qmk::Isa::avx2>};
    case qmk::Isa::baseline:
      break;
  }
  return {hostPixelsToTexels<qmk::Isa::baseline>, texelsToHostPixels<qmk::Isa::baseline>};
}
