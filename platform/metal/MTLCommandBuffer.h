// Command buffers record compute and blit work; commit runs it in recorded order on the
// device's thread pool and completes before it returns.
#pragma once

#include <memory>
#include <vector>

#include "metal/MTLTexture.h"
#include "metal/MTLTypes.h"

class MTLComputeCommandEncoder;
class MTLBlitCommandEncoder;
struct MTLRecordedCommand;

class MTLCommandBuffer : public std::enable_shared_from_this<MTLCommandBuffer> {
 public:
  MTLCommandBuffer();
  ~MTLCommandBuffer();
  MTLCommandBuffer(const MTLCommandBuffer&) = delete;
  MTLCommandBuffer& operator=(const MTLCommandBuffer&) = delete;

  std::shared_ptr<MTLComputeCommandEncoder> computeCommandEncoder();
  std::shared_ptr<MTLBlitCommandEncoder> blitCommandEncoder();

  // Runs the recorded commands in order; a second commit does nothing.
  void commit();
  // Returns once the committed work has completed (at once, since commit completes it).
  void waitUntilCompleted();
  MTLCommandBufferStatus status() const { return status_; }

 private:
  friend class MTLComputeCommandEncoder;
  friend class MTLBlitCommandEncoder;
  void record(MTLRecordedCommand command);

  std::vector<MTLRecordedCommand> commands_;
  MTLCommandBufferStatus status_ = MTLCommandBufferStatusNotEnqueued;
};
using MTLCommandBufferRef = std::shared_ptr<MTLCommandBuffer>;

class MTLCommandQueue {
 public:
  MTLCommandBufferRef commandBuffer() const { return std::make_shared<MTLCommandBuffer>(); }
};
using MTLCommandQueueRef = std::shared_ptr<MTLCommandQueue>;
