// Value types and enumerations of the compute device.
#pragma once

#include <cstddef>
#include <cstdint>

using NSUInteger = std::size_t;

enum MTLPixelFormat : NSUInteger {
  MTLPixelFormatInvalid = 0,
  MTLPixelFormatRGBA8Unorm = 70,
  MTLPixelFormatRGBA16Float = 115,
  MTLPixelFormatRGBA32Float = 125,
};

// Private has to stay the highest value, because texture creation rejects any mode above it as
// unknown.
enum MTLStorageMode : NSUInteger {
  MTLStorageModeShared = 0,
  MTLStorageModeManaged = 1,
  MTLStorageModePrivate = 2,
};

enum MTLTextureType : NSUInteger {
  MTLTextureType2D = 2,
};

enum MTLTextureUsage : NSUInteger {
  MTLTextureUsageUnknown = 0,
  MTLTextureUsageShaderRead = 1,
  MTLTextureUsageShaderWrite = 2,
};

// Or-ing two enumerators gives a plain integer, which does not convert back to the enum by itself.
// ShaderRead | ShaderWrite gives 3, a valid value although no enumerator has that name.
constexpr MTLTextureUsage operator|(MTLTextureUsage a, MTLTextureUsage b) {
  return static_cast<MTLTextureUsage>(static_cast<NSUInteger>(a) | static_cast<NSUInteger>(b));
}

// Buffer options: the storage mode sits in bits 4 to 7.
enum MTLResourceOptions : NSUInteger {
  MTLResourceCPUCacheModeDefaultCache = 0,
  // Shared is 0, so this equals the default-cache option, and options of 0 mean shared storage.
  // Managed becomes 1 << 4 = 16 and private 2 << 4 = 32.
  MTLResourceStorageModeShared = MTLStorageModeShared << 4,
  MTLResourceStorageModeManaged = MTLStorageModeManaged << 4,
  MTLResourceStorageModePrivate = MTLStorageModePrivate << 4,
};

enum MTLCommandBufferStatus : NSUInteger {
  MTLCommandBufferStatusNotEnqueued = 0,
  MTLCommandBufferStatusEnqueued = 1,
  MTLCommandBufferStatusCommitted = 2,
  MTLCommandBufferStatusScheduled = 3,
  MTLCommandBufferStatusCompleted = 4,
  MTLCommandBufferStatusError = 5,
};

enum MTLLibraryError : long {
  MTLLibraryErrorUnsupported = 1,
  MTLLibraryErrorInternal = 2,
  MTLLibraryErrorCompileFailure = 3,
  MTLLibraryErrorCompileWarning = 4,
  MTLLibraryErrorFunctionNotFound = 5,
  MTLLibraryErrorFileNotFound = 6,
};
inline constexpr const char* MTLLibraryErrorDomain = "MTLLibraryErrorDomain";

struct MTLOrigin {
  NSUInteger x = 0;
  NSUInteger y = 0;
  NSUInteger z = 0;
};

// A default-constructed size is empty in all three dimensions, depth included, so a flat area has
// to set depth to 1 explicitly.
struct MTLSize {
  NSUInteger width = 0;
  NSUInteger height = 0;
  NSUInteger depth = 0;
};

struct MTLRegion {
  MTLOrigin origin;
  MTLSize size;
};

constexpr MTLOrigin MTLOriginMake(NSUInteger x, NSUInteger y, NSUInteger z) { return {x, y, z}; }
constexpr MTLSize MTLSizeMake(NSUInteger width, NSUInteger height, NSUInteger depth) { return {width, height, depth}; }
// Fills in the third dimension for a flat region: z starts at 0 and depth is 1, since a depth of 0
// would describe no texels.
constexpr MTLRegion MTLRegionMake2D(NSUInteger x, NSUInteger y, NSUInteger width, NSUInteger height) {
  return {{x, y, 0}, {width, height, 1}};
}
