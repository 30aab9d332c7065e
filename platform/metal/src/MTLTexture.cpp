/*
 * Holds a 2D texture's texels in one aligned block of host memory and moves pixels between it and
 * the caller's memory. Every CPU access by region first passes covers(), which turns away private
 * storage, mipmap levels other than 0 and regions that leave the texture. For managed storage,
 * markWrittenByGPU() sets a stale flag, and CPU reads check it and report a missing
 * synchronization. Problems go to MTLValidationReport(); the call then returns early or gives a
 * null pointer, except for a stale read, which still goes ahead.
 */
#include "metal/MTLTexture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "MTLParallel.h"
#include "metal/MTLValidation.h"

namespace {

// Copies `rows` rows of `rowBytes` bytes, spreading large copies over the thread pool.
void copyRows(uint8_t* dst, NSUInteger dstPitch, const uint8_t* src, NSUInteger srcPitch, NSUInteger rowBytes,
              NSUInteger rows) {
  constexpr NSUInteger kBytesPerTask = 1 << 20;
  // A task takes about 1 MiB: rows of 30720 bytes (1920 RGBA32Float texels) give 1048576 / 30720 =
  // 34 rows. The inner max avoids dividing by zero for an empty row, the outer one keeps at least
  // one row a task when a row is longer than 1 MiB.
  const NSUInteger rowsPerTask = std::max<NSUInteger>(1, kBytesPerTask / std::max<NSUInteger>(rowBytes, 1));
  if (rows <= rowsPerTask) {
    for (NSUInteger y = 0; y != rows; ++y) std::memcpy(dst + y * dstPitch, src + y * srcPitch, rowBytes);
    return;
  }
  // Capturing by reference is sound because MTLParallelFor returns only after all runs are done.
  MTLParallelFor(rows, rowsPerTask, [&](NSUInteger first, NSUInteger last) {
    for (NSUInteger y = first; y != last; ++y) std::memcpy(dst + y * dstPitch, src + y * srcPitch, rowBytes);
  });
}

const char* storageName(MTLStorageMode mode) {
  switch (mode) {
    case MTLStorageModeShared:
      return "shared";
    case MTLStorageModeManaged:
      return "managed";
    case MTLStorageModePrivate:
      return "private";
  }
  return "unknown";
}

}  // namespace

MTLTextureDescriptorRef MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(MTLPixelFormat pixelFormat,
                                                                                 NSUInteger width, NSUInteger height,
                                                                                 bool mipmapped) {
  auto descriptor = std::make_shared<MTLTextureDescriptor>();
  descriptor->pixelFormat = pixelFormat;
  descriptor->width = width;
  descriptor->height = height;
  if (mipmapped) {
    NSUInteger levels = 1;
    // Counts halvings down to 1: 1920 x 1080 goes 1920, 960, ... 3, 1, which is 10 halvings and so
    // 11 levels. The count is only descriptive here, since MTLTexture stores level 0 alone.
    for (NSUInteger size = std::max(width, height); size > 1; size /= 2) ++levels;
    descriptor->mipmapLevelCount = levels;
  }
  return descriptor;
}

NSUInteger MTLPixelFormatBytesPerTexel(MTLPixelFormat format) {
  switch (format) {
    case MTLPixelFormatRGBA8Unorm:
      return 4;
    case MTLPixelFormatRGBA16Float:
      return 8;
    case MTLPixelFormatRGBA32Float:
      return 16;
    case MTLPixelFormatInvalid:
      break;
  }
  // An invalid format has texels of 0 bytes, which makes the row pitch 0 as well.
  return 0;
}

// The block comes from std::aligned_alloc, so it must go back through std::free and not delete.
void MTLTexture::FreeTexels::operator()(uint8_t* p) const { std::free(p); }

MTLTexture::MTLTexture(const MTLTextureDescriptor& descriptor)
    : pixelFormat_(descriptor.pixelFormat),
      width_(descriptor.width),
      height_(descriptor.height),
      storageMode_(descriptor.storageMode),
      usage_(descriptor.usage),
      bytesPerRow_(descriptor.width * MTLPixelFormatBytesPerTexel(descriptor.pixelFormat)) {
  // Rows start on cache lines when the row pitch allows; the block is rounded up for the
  // aligned allocator.
  constexpr NSUInteger kAlignment = 64;
  // Rounds up to a multiple of 64: a 5 x 3 RGBA8 texture needs 60 bytes, and (60 + 63) / 64 * 64
  // gives 64.
  const NSUInteger bytes = (bytesPerRow_ * height_ + kAlignment - 1) / kAlignment * kAlignment;
  texels_.reset(static_cast<uint8_t*>(std::aligned_alloc(kAlignment, bytes)));
  // What the CPU can see starts zeroed; private textures are written by a kernel before use.
  if (texels_ && storageMode_ != MTLStorageModePrivate) std::memset(texels_.get(), 0, bytes);
}

void MTLTexture::markWrittenByGPU() {
  // Only managed storage has a CPU view that needs a blit. The release store pairs with the
  // acquire load in reportIfStale().
  if (storageMode_ == MTLStorageModeManaged) cpuStale_.store(true, std::memory_order_release);
}

bool MTLTexture::covers(MTLRegion region, NSUInteger mipmapLevel, const char* operation) const {
  std::string problem;
  if (storageMode_ == MTLStorageModePrivate) {
    problem = "the texture has private storage";
  } else if (mipmapLevel != 0) {
    // The origin is compared before the size, so the unsigned subtractions cannot wrap. With a
    // width of 100, origin 90 and size 20 fail because 20 > 10. A depth of 0 passes like a depth
    // of 1.
    problem = "mipmap level " + std::to_string(mipmapLevel) + " does not exist";
  } else if (region.origin.z != 0 || region.size.depth > 1 || region.origin.x > width_ ||
             region.size.width > width_ - region.origin.x || region.origin.y > height_ ||
             region.size.height > height_ - region.origin.y) {
    problem = "the region lies outside the texture";
  } else {
    return true;
  }
  MTLValidationReport(std::string(operation) + ": " + problem + " (" + description() + ")");
  return false;
}

void MTLTexture::reportIfStale(const char* operation) const {
  if (cpuStale_.load(std::memory_order_acquire)) {
    MTLValidationReport(std::string(operation) +
                        ": the GPU wrote this managed texture and no blit synchronized it for the CPU (" +
                        description() + ")");
  }
}

// Needs a region that covers() has accepted. In an RGBA8 texture 100 wide, origin (3, 2) lies at 2
// * 400 + 3 * 4 = 812 bytes.
uint8_t* MTLTexture::firstTexel(MTLRegion region) const {
  return texels_.get() + region.origin.y * bytesPerRow_ + region.origin.x * MTLPixelFormatBytesPerTexel(pixelFormat_);
}

void MTLTexture::replaceRegion(MTLRegion region, NSUInteger mipmapLevel, const void* bytes, NSUInteger bytesPerRow) {
  const NSUInteger rowBytes = region.size.width * MTLPixelFormatBytesPerTexel(pixelFormat_);
  // A null pointer returns without a report, while covers() reports what it rejects.
  if (bytes == nullptr || !covers(region, mipmapLevel, "replaceRegion")) return;
  if (bytesPerRow < rowBytes) {
    MTLValidationReport("replaceRegion: bytesPerRow is smaller than a row of the region");
    return;
  }
  copyRows(firstTexel(region), bytesPerRow_, static_cast<const uint8_t*>(bytes), bytesPerRow, rowBytes,
           region.size.height);
  // A partial write leaves stale texels around the region, so only a full one counts as
  // synchronizing.
  if (region.size.width == width_ && region.size.height == height_) markSynchronized();
}

void MTLTexture::getBytes(void* bytes, NSUInteger bytesPerRow, MTLRegion region, NSUInteger mipmapLevel) const {
  const NSUInteger rowBytes = region.size.width * MTLPixelFormatBytesPerTexel(pixelFormat_);
  if (bytes == nullptr || !covers(region, mipmapLevel, "getBytes")) return;
  if (bytesPerRow < rowBytes) {
    MTLValidationReport("getBytes: bytesPerRow is smaller than a row of the region");
    return;
  }
  reportIfStale("getBytes");
  copyRows(static_cast<uint8_t*>(bytes), bytesPerRow, firstTexel(region), bytesPerRow_, rowBytes, region.size.height);
}

// The caller writes through the pointer with the texture's own row pitch. A full region is marked
// synchronized before those writes happen, so the caller must fill all of it.
uint8_t* MTLTexture::replaceableTexels(MTLRegion region, NSUInteger mipmapLevel) {
  if (!covers(region, mipmapLevel, "replaceableTexels")) return nullptr;
  if (region.size.width == width_ && region.size.height == height_) markSynchronized();
  return firstTexel(region);
}

const uint8_t* MTLTexture::readableTexels(MTLRegion region, NSUInteger mipmapLevel) const {
  if (!covers(region, mipmapLevel, "readableTexels")) return nullptr;
  reportIfStale("readableTexels");
  return firstTexel(region);
}

std::string MTLTexture::description() const {
  std::ostringstream text;
  text << "<MTLTexture " << width_ << "x" << height_ << " pixelFormat " << pixelFormat_ << " "
       << storageName(storageMode_) << ">";
  return text.str();
}
