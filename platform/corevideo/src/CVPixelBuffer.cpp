/*
 * Implements pixel buffers as shared objects that either own zeroed memory or point at the
 * caller's bytes. Creation checks arguments, format and size first and sets the output reference
 * only on success. The last reference to go frees the memory or hands the bytes back through the
 * callback. Locks are merely counted: they open access to the base address but do not keep other
 * threads out. The getters accept a null buffer and return zeros or an empty dictionary.
 */
#include "corevideo/CVPixelBuffer.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

struct __CVPixelBuffer {
  std::size_t width = 0;
  std::size_t height = 0;
  std::size_t bytesPerRow = 0;
  OSType format = 0;
  void* base = nullptr;
  // Decides in the destructor between freeing base and calling the release callback.
  bool owned = false;
  CVPixelBufferReleaseBytesCallback releaseCallback = nullptr;
  void* releaseRefCon = nullptr;
  CVPixelBufferAttributes attributes;
  // Outstanding locks; atomic because several threads may lock and unlock the same buffer.
  std::atomic<int> locks{0};

  __CVPixelBuffer() = default;
  // A copy would free the same memory, or call the callback, twice.
  __CVPixelBuffer(const __CVPixelBuffer&) = delete;
  __CVPixelBuffer& operator=(const __CVPixelBuffer&) = delete;
  ~__CVPixelBuffer() {
    if (owned) {
      std::free(base);
    } else if (releaseCallback != nullptr) {
      releaseCallback(releaseRefCon, base);
    }
  }
};

namespace {

// In bytes, and for allocated buffers only; wrapped bytes keep the caller's row pitch.
constexpr std::size_t kRowAlignment = 64;

// An unknown format is reported ahead of a zero size. Once this succeeds, the bytes per pixel are
// non-zero and callers can divide by them.
CVReturn checkGeometry(std::size_t width, std::size_t height, OSType format) {
  if (CVPixelFormatTypeBytesPerPixel(format) == 0) return kCVReturnInvalidPixelFormat;
  if (width == 0 || height == 0) return kCVReturnInvalidSize;
  return kCVReturnSuccess;
}

// The attributes are copied, so the caller's dictionary need not live on. base stays null until
// the caller sets it along with the ownership fields.
CVPixelBufferRef makeBuffer(std::size_t width, std::size_t height, OSType format, std::size_t bytesPerRow,
                            const CVPixelBufferAttributes* attributes) {
  auto buffer = std::make_shared<__CVPixelBuffer>();
  buffer->width = width;
  buffer->height = height;
  buffer->format = format;
  buffer->bytesPerRow = bytesPerRow;
  if (attributes != nullptr) buffer->attributes = *attributes;
  return buffer;
}

}  // namespace

std::size_t CVPixelFormatTypeBytesPerPixel(OSType format) {
  switch (format) {
    case kCVPixelFormatType_32BGRA:
    case kCVPixelFormatType_32RGBA:
    case kCVPixelFormatType_OneComponent32Float:
      return 4;
    case kCVPixelFormatType_64RGBAHalf:
      return 8;
    case kCVPixelFormatType_128RGBAFloat:
      return 16;
    case kCVPixelFormatType_OneComponent8:
      return 1;
    default:
      return 0;
  }
}

CVReturn CVPixelBufferCreateWithBytes(CFAllocatorRef /*allocator*/, std::size_t width, std::size_t height,
                                      OSType pixelFormatType, void* baseAddress, std::size_t bytesPerRow,
                                      CVPixelBufferReleaseBytesCallback releaseCallback, void* releaseRefCon,
                                      const CVPixelBufferAttributes* attributes, CVPixelBufferRef* pixelBufferOut) {
  if (pixelBufferOut == nullptr || baseAddress == nullptr) return kCVReturnInvalidArgument;
  if (CVReturn status = checkGeometry(width, height, pixelFormatType); status != kCVReturnSuccess) return status;
  // Dividing avoids overflow in width times pixel size. For 10 BGRA pixels, 40 bytes per row pass
  // and 39 fail, as 39 / 4 is 9.
  if (bytesPerRow / CVPixelFormatTypeBytesPerPixel(pixelFormatType) < width) return kCVReturnInvalidArgument;
  auto buffer = makeBuffer(width, height, pixelFormatType, bytesPerRow, attributes);
  buffer->base = baseAddress;
  // Set after all the checks, so a call that returns an error never releases the caller's bytes.
  buffer->releaseCallback = releaseCallback;
  buffer->releaseRefCon = releaseRefCon;
  *pixelBufferOut = std::move(buffer);
  return kCVReturnSuccess;
}

CVReturn CVPixelBufferCreate(CFAllocatorRef /*allocator*/, std::size_t width, std::size_t height,
                             OSType pixelFormatType, const CVPixelBufferAttributes* attributes,
                             CVPixelBufferRef* pixelBufferOut) {
  if (pixelBufferOut == nullptr) return kCVReturnInvalidArgument;
  if (CVReturn status = checkGeometry(width, height, pixelFormatType); status != kCVReturnSuccess) return status;
  const std::size_t pixelBytes = CVPixelFormatTypeBytesPerPixel(pixelFormatType);
  // Leaves room for the padding, so the rounding below cannot wrap around.
  if (width > SIZE_MAX / pixelBytes - kRowAlignment) return kCVReturnInvalidSize;
  // Rounds up to the next multiple of 64: 16 BGRA pixels need 64 bytes and stay at 64, while 17
  // need 68 and get 128.
  const std::size_t bytesPerRow = (width * pixelBytes + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
  // The pitch is at least 64 here, so the division is valid; the test keeps the total size within
  // size_t.
  if (height > SIZE_MAX / bytesPerRow) return kCVReturnInvalidSize;
  void* memory = std::calloc(height, bytesPerRow);
  if (memory == nullptr) return kCVReturnAllocationFailed;
  auto buffer = makeBuffer(width, height, pixelFormatType, bytesPerRow, attributes);
  buffer->base = memory;
  buffer->owned = true;
  *pixelBufferOut = std::move(buffer);
  return kCVReturnSuccess;
}

// The returned copy is the additional reference; dropping it undoes the retain.
CVPixelBufferRef CVPixelBufferRetain(const CVPixelBufferRef& buffer) { return buffer; }

// Clears this handle only; the pixels live on while other references exist.
void CVPixelBufferRelease(CVPixelBufferRef& buffer) { buffer.reset(); }

CVReturn CVPixelBufferLockBaseAddress(const CVPixelBufferRef& buffer, CVPixelBufferLockFlags /*lockFlags*/) {
  if (!buffer) return kCVReturnInvalidArgument;
  // Never waits, and the flags make no difference: read-only and writing locks share one count.
  buffer->locks.fetch_add(1);
  return kCVReturnSuccess;
}

CVReturn CVPixelBufferUnlockBaseAddress(const CVPixelBufferRef& buffer, CVPixelBufferLockFlags /*lockFlags*/) {
  if (!buffer) return kCVReturnInvalidArgument;
  int locks = buffer->locks.load();
  // A failed exchange reloads the count, so the zero test is repeated on the current value. A
  // plain decrement could take the count below zero when unlocks race; here a surplus unlock gets
  // kCVReturnError.
  do {
    if (locks == 0) return kCVReturnError;
  } while (!buffer->locks.compare_exchange_weak(locks, locks - 1));
  return kCVReturnSuccess;
}

void* CVPixelBufferGetBaseAddress(const CVPixelBufferRef& buffer) {
  // The address is withheld at a count of zero; a pointer fetched earlier is not tracked.
  return buffer && buffer->locks.load() > 0 ? buffer->base : nullptr;
}

std::size_t CVPixelBufferGetWidth(const CVPixelBufferRef& buffer) { return buffer ? buffer->width : 0; }
std::size_t CVPixelBufferGetHeight(const CVPixelBufferRef& buffer) { return buffer ? buffer->height : 0; }
std::size_t CVPixelBufferGetBytesPerRow(const CVPixelBufferRef& buffer) { return buffer ? buffer->bytesPerRow : 0; }
// 0 is not a known format, so a null buffer fails format checks without a separate test.
OSType CVPixelBufferGetPixelFormatType(const CVPixelBufferRef& buffer) { return buffer ? buffer->format : 0; }

const CVPixelBufferAttributes& CVPixelBufferGetAttributes(const CVPixelBufferRef& buffer) {
  // Static, so the reference returned for a null buffer stays valid.
  static const CVPixelBufferAttributes none;
  return buffer ? buffer->attributes : none;
}
