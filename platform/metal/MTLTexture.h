// Textures and their descriptors. A texture holds four channels per texel in one of three
// formats, rows top to bottom. Managed textures are current for the CPU only after a blit
// synchronised them following the last GPU write; private ones are for the GPU alone.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "metal/MTLTypes.h"

class MTLTextureDescriptor {
 public:
  static std::shared_ptr<MTLTextureDescriptor> texture2DDescriptorWithPixelFormat(MTLPixelFormat pixelFormat,
                                                                                  NSUInteger width, NSUInteger height,
                                                                                  bool mipmapped);

  MTLTextureType textureType = MTLTextureType2D;
  MTLPixelFormat pixelFormat = MTLPixelFormatRGBA8Unorm;
  NSUInteger width = 1;
  NSUInteger height = 1;
  NSUInteger mipmapLevelCount = 1;
  MTLStorageMode storageMode = MTLStorageModeManaged;
  MTLTextureUsage usage = MTLTextureUsageShaderRead;
};
using MTLTextureDescriptorRef = std::shared_ptr<MTLTextureDescriptor>;

// Bytes per texel of a pixel format, 0 for a format textures cannot hold.
NSUInteger MTLPixelFormatBytesPerTexel(MTLPixelFormat format);

class MTLTexture {
 public:
  // Made by MTLDevice::newTextureWithDescriptor from a valid descriptor.
  explicit MTLTexture(const MTLTextureDescriptor& descriptor);
  MTLTexture(const MTLTexture&) = delete;
  MTLTexture& operator=(const MTLTexture&) = delete;

  MTLTextureType textureType() const { return MTLTextureType2D; }
  MTLPixelFormat pixelFormat() const { return pixelFormat_; }
  NSUInteger width() const { return width_; }
  NSUInteger height() const { return height_; }
  NSUInteger mipmapLevelCount() const { return 1; }
  MTLStorageMode storageMode() const { return storageMode_; }
  MTLTextureUsage usage() const { return usage_; }

  // Copies rows of `bytes` (bytesPerRow apart) into the region. A region outside the
  // texture, or a level other than 0, copies nothing.
  void replaceRegion(MTLRegion region, NSUInteger mipmapLevel, const void* bytes, NSUInteger bytesPerRow);
  // Copies the region into rows of `bytes` (bytesPerRow apart), under the same rules.
  void getBytes(void* bytes, NSUInteger bytesPerRow, MTLRegion region, NSUInteger mipmapLevel) const;
  // The region's texels where the texture keeps them, rows bytesPerRow() apart, for converting
  // straight into or out of them instead of through a copy. nullptr where replaceRegion or
  // getBytes would copy nothing, with the same checks and reports. The caller of
  // replaceableTexels writes every texel of the region; a region of the whole texture makes it
  // current for the CPU, as replaceRegion does.
  uint8_t* replaceableTexels(MTLRegion region, NSUInteger mipmapLevel);
  const uint8_t* readableTexels(MTLRegion region, NSUInteger mipmapLevel) const;

  std::string description() const;

  // Device side: the texel storage and its row pitch.
  uint8_t* texels() const { return texels_.get(); }
  NSUInteger bytesPerRow() const { return bytesPerRow_; }
  // Device side: a GPU write leaves a managed texture stale for the CPU until synchronised.
  void markWrittenByGPU();
  void markSynchronized() { cpuStale_.store(false, std::memory_order_release); }

 private:
  struct FreeTexels {
    void operator()(uint8_t* p) const;
  };

  bool covers(MTLRegion region, NSUInteger mipmapLevel, const char* operation) const;
  void reportIfStale(const char* operation) const;
  uint8_t* firstTexel(MTLRegion region) const;

  MTLPixelFormat pixelFormat_;
  NSUInteger width_;
  NSUInteger height_;
  MTLStorageMode storageMode_;
  MTLTextureUsage usage_;
  NSUInteger bytesPerRow_;
  std::unique_ptr<uint8_t[], FreeTexels> texels_;
  std::atomic<bool> cpuStale_{false};
};
using MTLTextureRef = std::shared_ptr<MTLTexture>;
