// Pixel buffers: an image in main memory with its pixel format, size and row pitch. A buffer
// either wraps the caller's bytes (no copy) or owns memory it allocated. Buffers are reference
// counted: copying a CVPixelBufferRef retains it, CVPixelBufferRelease drops one reference.
// The base address is only handed out between a lock and the matching unlock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>

using OSType = uint32_t;
using CVReturn = int32_t;
using CVOptionFlags = uint64_t;
using CVPixelBufferLockFlags = CVOptionFlags;
using CFAllocatorRef = const void*;

inline constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;

inline constexpr CVReturn kCVReturnSuccess = 0;
inline constexpr CVReturn kCVReturnError = -6660;
inline constexpr CVReturn kCVReturnInvalidArgument = -6661;
inline constexpr CVReturn kCVReturnAllocationFailed = -6662;
inline constexpr CVReturn kCVReturnInvalidPixelFormat = -6680;
inline constexpr CVReturn kCVReturnInvalidSize = -6681;

inline constexpr CVPixelBufferLockFlags kCVPixelBufferLock_ReadOnly = 1;

// Four-character codes, first character in the highest byte.
constexpr OSType CVFourCharCode(const char (&code)[5]) {
  return (OSType(uint8_t(code[0])) << 24) | (OSType(uint8_t(code[1])) << 16) | (OSType(uint8_t(code[2])) << 8) |
         OSType(uint8_t(code[3]));
}

inline constexpr OSType kCVPixelFormatType_32BGRA = CVFourCharCode("BGRA");               // 8-bit B, G, R, A
inline constexpr OSType kCVPixelFormatType_32RGBA = CVFourCharCode("RGBA");               // 8-bit R, G, B, A
inline constexpr OSType kCVPixelFormatType_64RGBAHalf = CVFourCharCode("RGhA");           // binary16 R, G, B, A
inline constexpr OSType kCVPixelFormatType_128RGBAFloat = CVFourCharCode("RGfA");         // float R, G, B, A
inline constexpr OSType kCVPixelFormatType_OneComponent8 = CVFourCharCode("L008");        // 8-bit grey
inline constexpr OSType kCVPixelFormatType_OneComponent32Float = CVFourCharCode("L00f");  // float grey

// Bytes of one pixel of `format`; 0 for a format this layer does not know.
std::size_t CVPixelFormatTypeBytesPerPixel(OSType format);

// Creation attributes: a dictionary of flags and sizes.
using CVPixelBufferAttributeValue = std::variant<bool, long>;
using CVPixelBufferAttributes = std::map<std::string, CVPixelBufferAttributeValue>;
inline constexpr const char* kCVPixelBufferCGImageCompatibilityKey = "CGImageCompatibility";
inline constexpr const char* kCVPixelBufferCGBitmapContextCompatibilityKey = "CGBitmapContextCompatibility";
inline constexpr const char* kCVPixelBufferWidthKey = "Width";
inline constexpr const char* kCVPixelBufferHeightKey = "Height";

struct __CVPixelBuffer;
using CVPixelBufferRef = std::shared_ptr<__CVPixelBuffer>;

// Called once the last reference to a buffer made over caller's bytes is gone.
using CVPixelBufferReleaseBytesCallback = void (*)(void* releaseRefCon, const void* baseAddress);

// Wraps `baseAddress` (rows of `bytesPerRow` bytes) without copying; the bytes must outlive the
// buffer. `attributes` may be null.
CVReturn CVPixelBufferCreateWithBytes(CFAllocatorRef allocator, std::size_t width, std::size_t height,
                                      OSType pixelFormatType, void* baseAddress, std::size_t bytesPerRow,
                                      CVPixelBufferReleaseBytesCallback releaseCallback, void* releaseRefCon,
                                      const CVPixelBufferAttributes* attributes, CVPixelBufferRef* pixelBufferOut);

// Allocates a zero-filled buffer whose rows are padded to a multiple of 64 bytes.
CVReturn CVPixelBufferCreate(CFAllocatorRef allocator, std::size_t width, std::size_t height, OSType pixelFormatType,
                             const CVPixelBufferAttributes* attributes, CVPixelBufferRef* pixelBufferOut);

CVPixelBufferRef CVPixelBufferRetain(const CVPixelBufferRef& buffer);
// Drops the caller's reference and clears it; a null buffer is ignored.
void CVPixelBufferRelease(CVPixelBufferRef& buffer);

// Locks may nest; each lock needs an unlock with the same flags.
CVReturn CVPixelBufferLockBaseAddress(const CVPixelBufferRef& buffer, CVPixelBufferLockFlags lockFlags);
CVReturn CVPixelBufferUnlockBaseAddress(const CVPixelBufferRef& buffer, CVPixelBufferLockFlags lockFlags);
// The first byte of the top row while the buffer is locked, otherwise null.
void* CVPixelBufferGetBaseAddress(const CVPixelBufferRef& buffer);

std::size_t CVPixelBufferGetWidth(const CVPixelBufferRef& buffer);
std::size_t CVPixelBufferGetHeight(const CVPixelBufferRef& buffer);
std::size_t CVPixelBufferGetBytesPerRow(const CVPixelBufferRef& buffer);
OSType CVPixelBufferGetPixelFormatType(const CVPixelBufferRef& buffer);
// The attributes the buffer was created with.
const CVPixelBufferAttributes& CVPixelBufferGetAttributes(const CVPixelBufferRef& buffer);
