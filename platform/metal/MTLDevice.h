// The compute device: it makes libraries, pipeline states, textures, buffers and command
// queues. Kernels run on the CPU, spread over a thread pool shared by the whole process.
#pragma once

#include <memory>
#include <string>

#include "foundation/NSError.h"
#include "metal/MTLBuffer.h"
#include "metal/MTLCommandBuffer.h"
#include "metal/MTLComputePipelineState.h"
#include "metal/MTLLibrary.h"
#include "metal/MTLTexture.h"
#include "metal/MTLTypes.h"

class MTLDevice : public std::enable_shared_from_this<MTLDevice> {
 public:
  std::string name() const { return "Quillmatte CPU compute device"; }
  std::string description() const { return name(); }

  // Opens a kernel-library file. A missing file, or one that is not a kernel library of this
  // device, gives null and an error object.
  MTLLibraryRef newLibraryWithFile(const std::string& path, NSErrorRef* error) const;
  // The kernels linked into the program, or null when none are.
  MTLLibraryRef newDefaultLibrary() const;

  // Null and an error object when the function is null.
  MTLComputePipelineStateRef newComputePipelineStateWithFunction(const MTLFunctionRef& function,
                                                                 NSErrorRef* error) const;
  MTLCommandQueueRef newCommandQueue() const { return std::make_shared<MTLCommandQueue>(); }

  // Null for a descriptor the device cannot make: not 2-D, mipmapped, an unknown pixel format,
  // a size of 0 or above 16384, or no memory.
  MTLTextureRef newTextureWithDescriptor(const MTLTextureDescriptorRef& descriptor) const;
  MTLBufferRef newBufferWithLength(NSUInteger length, MTLResourceOptions options) const;
  MTLBufferRef newBufferWithBytes(const void* bytes, NSUInteger length, MTLResourceOptions options) const;
};
using MTLDeviceRef = std::shared_ptr<MTLDevice>;

// The process's one compute device.
MTLDeviceRef MTLCreateSystemDefaultDevice();
