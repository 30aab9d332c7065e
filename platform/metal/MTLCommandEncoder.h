// Encoders that record into a command buffer: compute dispatches with their bindings, and
// blits that make managed textures current for the CPU.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "metal/MTLBuffer.h"
#include "metal/MTLCommandBuffer.h"
#include "metal/MTLComputePipelineState.h"
#include "metal/MTLTexture.h"
#include "metal/kernel_abi.h"

class MTLComputeCommandEncoder {
 public:
  explicit MTLComputeCommandEncoder(MTLCommandBufferRef commandBuffer);

  void setComputePipelineState(MTLComputePipelineStateRef state);
  void setTexture(MTLTextureRef texture, NSUInteger index);
  void setBuffer(MTLBufferRef buffer, NSUInteger offset, NSUInteger index);
  // Copies `length` bytes as an inline constant at buffer index `index`.
  void setBytes(const void* bytes, NSUInteger length, NSUInteger index);
  // Records a dispatch of the current pipeline state over
  // threadgroupsPerGrid x threadsPerThreadgroup threads with the current bindings.
  void dispatchThreadgroups(MTLSize threadgroupsPerGrid, MTLSize threadsPerThreadgroup);
  void endEncoding();

 private:
  struct BufferBinding {
    MTLBufferRef buffer;
    NSUInteger offset = 0;
    std::vector<unsigned char> bytes;  // inline constant when no buffer is bound
  };

  bool encoding(const char* operation) const;

  MTLCommandBufferRef commandBuffer_;
  MTLComputePipelineStateRef pipeline_;
  std::array<MTLTextureRef, QM_MAX_TEXTURES> textures_;
  std::array<BufferBinding, QM_MAX_BUFFERS> buffers_;
  bool ended_ = false;
};
using MTLComputeCommandEncoderRef = std::shared_ptr<MTLComputeCommandEncoder>;

class MTLBlitCommandEncoder {
 public:
  explicit MTLBlitCommandEncoder(MTLCommandBufferRef commandBuffer);

  // Makes the CPU's view of a managed texture current with the GPU's writes.
  void synchronizeResource(MTLTextureRef texture);
  void synchronizeTexture(MTLTextureRef texture, NSUInteger slice, NSUInteger level);
  void endEncoding();

 private:
  MTLCommandBufferRef commandBuffer_;
  bool ended_ = false;
};
using MTLBlitCommandEncoderRef = std::shared_ptr<MTLBlitCommandEncoder>;
