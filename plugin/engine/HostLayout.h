// Host pixel layouts as the transfer sees them, by host pixel-format code, and the per-pixel
// conversions between a layout and the texels of its texture format (red, green, blue, alpha).
#pragma once

#include <cstddef>
#include <cstdint>

#include "cpu_isa.h"
#include "metal/MTLTypes.h"

enum class HostLayout {
  argb8,   // PF_PixelFormat_ARGB32: bytes A, R, G, B
  argb16,  // PF_PixelFormat_ARGB64: unsigned 16-bit A, R, G, B, 0..32768
  argb32,  // PF_PixelFormat_ARGB128: floats A, R, G, B
  vuya8,   // PrPixelFormat_VUYA_4444_8u: bytes V, U, Y, A, studio range
  vuya32,  // PrPixelFormat_VUYA_4444_32f: floats V, U, Y, A, chroma centred on 0
  bgra8,   // PrPixelFormat_BGRA_4444_8u: bytes B, G, R, A
  bgra32,  // PrPixelFormat_BGRA_4444_32f: floats B, G, R, A
  none,    // any other code: nothing is transferred
};

HostLayout hostLayoutOf(int32_t pixelFormat);
// The texture format that holds a layout's pixels; RGBA8Unorm for none.
MTLPixelFormat textureFormatOf(HostLayout layout);
std::size_t hostPixelBytes(HostLayout layout);

// How conversions write: into the cache, or streamed past it for a transfer too large to stay
// there (the ARGB and BGRA float layouts honour it).
enum class PixelStores { cached, streamed };

// Converts `count` host pixels to texels of textureFormatOf(layout), and back, with code built
// for one instruction set (all give the same results).
template <qmk::Isa>
void hostPixelsToTexels(HostLayout layout, const void* host, void* texels, std::size_t count, PixelStores stores);
template <qmk::Isa>
void texelsToHostPixels(HostLayout layout, const void* texels, void* host, std::size_t count, PixelStores stores);

// The conversions of one instruction set.
struct HostPixelConversions {
  void (*toTexels)(HostLayout layout, const void* host, void* texels, std::size_t count, PixelStores stores);
  void (*toHostPixels)(HostLayout layout, const void* texels, void* host, std::size_t count, PixelStores stores);
};
HostPixelConversions hostPixelConversions(qmk::Isa isa);
