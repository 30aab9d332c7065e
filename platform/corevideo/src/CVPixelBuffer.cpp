/*
 * Implements pixel buffers as one shared object whose memory is the caller's, allocated at
 * creation, or made on demand. The create functions check the geometry, fill a buffer and write
 * the output reference only on success. A lock first makes a deferred buffer's pixels through
 * produce, then raises the lock count, and the base address is given out only while that count is
 * above zero. The last reference to go frees owned memory or calls the release callback.
 */
#include "corevideo/CVPixelBuffer.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "corevideo/CVPixelBufferDeferred.h"

// The pixels of a deferred buffer, made once. (Not std::call_once: a function that throws leaves
// some implementations' once flags locked.)
struct DeferredPixels {
  // Held while the pixels are being made, so a second thread waits for the first one's result. The
  // function making them must not lock the same buffer, or it would wait on itself.
  std::mutex making;
  // Set last, once base and owned are in place; a thread that sees it true may read them without
  // the mutex.
  std::atomic<bool> made{false};
  CVPixelBufferContents contents;
  // Unlike `contents`, this is kept after the pixels are made, since it runs on later locks too.
  std::function<void()> onLock;
};

struct __CVPixelBuffer {
  std::size_t width = 0;
  std::size_t height = 0;
  std::size_t bytesPerRow = 0;
  OSType format = 0;
  // Null in a deferred buffer until its pixels are made.
  void* base = nullptr;
  // True when base came from calloc here and the destructor must free it.
  bool owned = false;
  CVPixelBufferReleaseBytesCallback releaseCallback = nullptr;
  void* releaseRefCon = nullptr;
  CVPixelBufferAttributes attributes;
  std::atomic<int> locks{0};
  std::unique_ptr<DeferredPixels> deferred;

  __CVPixelBuffer() = default;
  __CVPixelBuffer(const __CVPixelBuffer&) = delete;
  __CVPixelBuffer& operator=(const __CVPixelBuffer&) = delete;
  // A deferred buffer that was never locked or produced has neither owned memory nor a callback,
  // so nothing happens here for it.
  ~__CVPixelBuffer() {
    if (owned) {
      std::free(base);
    } else if (releaseCallback != nullptr) {
      releaseCallback(releaseRefCon, base);
    }
  }
};

namespace {

constexpr std::size_t kRowAlignment = 64;

// The format is checked before the size, so an unknown format with zero width reports the format.
// Passing this check also guarantees the callers a nonzero pixel size to divide by.
CVReturn checkGeometry(std::size_t width, std::size_t height, OSType format) {
  if (CVPixelFormatTypeBytesPerPixel(format) == 0) return kCVReturnInvalidPixelFormat;
  if (width == 0 || height == 0) return kCVReturnInvalidSize;
  return kCVReturnSuccess;
}

// Leaves base null and owned false for the creating function to set. The attributes are copied, so
// the caller's map may go away afterwards.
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
  // Dividing avoids the overflow that width times pixel size could have. For 10 BGRA pixels, 39
  // bytes per row give 9 and are refused, while 43 give 10 and pass.
  if (bytesPerRow / CVPixelFormatTypeBytesPerPixel(pixelFormatType) < width) return kCVReturnInvalidArgument;
  auto buffer = makeBuffer(width, height, pixelFormatType, bytesPerRow, attributes);
  buffer->base = baseAddress;
  // Stored only after the checks have passed, so a failed call never runs the callback and the
  // bytes stay the caller's to release.
  buffer->releaseCallback = releaseCallback;
  buffer->releaseRefCon = releaseRefCon;
  *pixelBufferOut = std::move(buffer);
  return kCVReturnSuccess;
}

namespace {

// Rows padded to kRowAlignment bytes; 0 when the size does not fit.
std::size_t alignedBytesPerRow(std::size_t width, std::size_t height, OSType format) {
  const std::size_t pixelBytes = CVPixelFormatTypeBytesPerPixel(format);
  // Keeps both the multiplication and the added padding below from wrapping round.
  if (width > SIZE_MAX / pixelBytes - kRowAlignment) return 0;
  // Rounds up to the next multiple: 100 BGRA pixels take 400 bytes, (400 + 63) / 64 is 7, and the
  // row gets 448.
  const std::size_t bytesPerRow = (width * pixelBytes + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
  // The row is at least 64 bytes here, so the division is valid; it ensures that height times row
  // fits in size_t.
  return height > SIZE_MAX / bytesPerRow ? 0 : bytesPerRow;
}

// Makes a deferred buffer's pixels with `contents`, once; an error when they cannot be made.
CVReturn produce(__CVPixelBuffer& buffer, const CVPixelBufferContents& contents) {
  DeferredPixels& deferred = *buffer.deferred;
  // The quick path once the pixels exist; acquire pairs with the release store below and makes
  // base visible to this thread.
  if (deferred.made.load(std::memory_order_acquire)) return kCVReturnSuccess;
  std::lock_guard lock(deferred.making);
  // Another thread may have finished while this one waited. The mutex already orders the two, so a
  // relaxed load is enough.
  if (deferred.made.load(std::memory_order_relaxed)) return kCVReturnSuccess;
  try {
    // Held by a unique_ptr so that a throwing `contents` frees the memory. In that case made stays
    // false and the stored function stays in place, so a later lock tries again.
    std::unique_ptr<void, decltype(&std::free)> memory(std::calloc(buffer.height, buffer.bytesPerRow), &std::free);
    if (!memory) return kCVReturnAllocationFailed;
    contents(memory.get(), buffer.bytesPerRow);
    buffer.base = memory.release();
  } catch (...) {
    return kCVReturnError;
  }
  buffer.owned = true;
  deferred.contents = nullptr;  // what it held (a model's inputs) is no longer needed
  deferred.made.store(true, std::memory_order_release);
  return kCVReturnSuccess;
}

}  // namespace

CVReturn CVPixelBufferCreate(CFAllocatorRef /*allocator*/, std::size_t width, std::size_t height,
                             OSType pixelFormatType, const CVPixelBufferAttributes* attributes,
                             CVPixelBufferRef* pixelBufferOut) {
  if (pixelBufferOut == nullptr) return kCVReturnInvalidArgument;
  if (CVReturn status = checkGeometry(width, height, pixelFormatType); status != kCVReturnSuccess) return status;
  const std::size_t bytesPerRow = alignedBytesPerRow(width, height, pixelFormatType);
  if (bytesPerRow == 0) return kCVReturnInvalidSize;
  // calloc gives the zero fill and checks the product of its two arguments.
  void* memory = std::calloc(height, bytesPerRow);
  if (memory == nullptr) return kCVReturnAllocationFailed;
  auto buffer = makeBuffer(width, height, pixelFormatType, bytesPerRow, attributes);
  buffer->base = memory;
  buffer->owned = true;
  *pixelBufferOut = std::move(buffer);
  return kCVReturnSuccess;
}

CVReturn CVPixelBufferCreateDeferred(std::size_t width, std::size_t height, OSType pixelFormatType,
                                     CVPixelBufferContents contents, std::function<void()> onLock,
                                     CVPixelBufferRef* pixelBufferOut) {
  if (pixelBufferOut == nullptr || !contents) return kCVReturnInvalidArgument;
  if (CVReturn status = checkGeometry(width, height, pixelFormatType); status != kCVReturnSuccess) return status;
  const std::size_t bytesPerRow = alignedBytesPerRow(width, height, pixelFormatType);
  if (bytesPerRow == 0) return kCVReturnInvalidSize;
  auto buffer = makeBuffer(width, height, pixelFormatType, bytesPerRow, nullptr);
  // Only the geometry and the functions are stored. The row pitch is fixed now, so it can be asked
  // for before any pixels exist.
  buffer->deferred = std::make_unique<DeferredPixels>();
  buffer->deferred->contents = std::move(contents);
  buffer->deferred->onLock = std::move(onLock);
  *pixelBufferOut = std::move(buffer);
  return kCVReturnSuccess;
}

// On success the buffer's own function is dropped without having run. If another thread is already
// making the pixels, this waits and its `contents` goes unused.
CVReturn CVPixelBufferProduceDeferredContents(const CVPixelBufferRef& buffer, const CVPixelBufferContents& contents) {
  if (!buffer || !contents) return kCVReturnInvalidArgument;
  return buffer->deferred ? produce(*buffer, contents) : kCVReturnSuccess;
}

// The count is the shared_ptr's own, so the reference lasts only as long as the returned copy is
// kept.
CVPixelBufferRef CVPixelBufferRetain(const CVPixelBufferRef& buffer) { return buffer; }

void CVPixelBufferRelease(CVPixelBufferRef& buffer) { buffer.reset(); }

CVReturn CVPixelBufferLockBaseAddress(const CVPixelBufferRef& buffer, CVPixelBufferLockFlags /*lockFlags*/) {
  if (!buffer) return kCVReturnInvalidArgument;
  if (buffer->deferred) {
    // Runs outside the mutex and before produce, so it may itself call
    // CVPixelBufferProduceDeferredContents on this buffer. Threads locking together may run it at
    // the same time.
    if (buffer->deferred->onLock) buffer->deferred->onLock();
    // The function is read only while the pixels are being made: making them clears it.
    if (CVReturn status = produce(
            *buffer, [&](void* base, std::size_t bytesPerRow) { buffer->deferred->contents(base, bytesPerRow); });
        status != kCVReturnSuccess) {
      return status;
    }
  }
  // Raised only after the pixels exist, so a failed lock needs no unlock and a positive count
  // implies a usable base.
  buffer->locks.fetch_add(1);
  return kCVReturnSuccess;
}

CVReturn CVPixelBufferUnlockBaseAddress(const CVPixelBufferRef& buffer, CVPixelBufferLockFlags /*lockFlags*/) {
  if (!buffer) return kCVReturnInvalidArgument;
  int locks = buffer->locks.load();
  do {
    // Checked again on each retry, as a failed exchange reloads `locks`; the count therefore
    // cannot drop below zero when threads unlock together.
    if (locks == 0) return kCVReturnError;
  } while (!buffer->locks.compare_exchange_weak(locks, locks - 1));
  return kCVReturnSuccess;
}

void* CVPixelBufferGetBaseAddress(const CVPixelBufferRef& buffer) {
  return buffer && buffer->locks.load() > 0 ? buffer->base : nullptr;
}

std::size_t CVPixelBufferGetWidth(const CVPixelBufferRef& buffer) { return buffer ? buffer->width : 0; }
std::size_t CVPixelBufferGetHeight(const CVPixelBufferRef& buffer) { return buffer ? buffer->height : 0; }
std::size_t CVPixelBufferGetBytesPerRow(const CVPixelBufferRef& buffer) { return buffer ? buffer->bytesPerRow : 0; }
OSType CVPixelBufferGetPixelFormatType(const CVPixelBufferRef& buffer) { return buffer ? buffer->format : 0; }

// The result refers into the buffer and is valid only while the buffer lives; a null buffer gives
// a shared empty map.
const CVPixelBufferAttributes& CVPixelBufferGetAttributes(const CVPixelBufferRef& buffer) {
  static const CVPixelBufferAttributes none;
  return buffer ? buffer->attributes : none;
}
