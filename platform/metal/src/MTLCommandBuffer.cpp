/*
 * Queues the work that encoders record and runs it, in recording order, inside commit(). Dispatch
 * tiles go to the thread pool, but commit() blocks until they are done, so a command sees the
 * results of those before it. The status gates the order of calls: record while NotEnqueued, then
 * commit once.
 */
#include "metal/MTLCommandBuffer.h"

#include <utility>

#include "MTLRecordedCommand.h"
#include "metal/MTLCommandEncoder.h"
#include "metal/MTLValidation.h"

MTLCommandBuffer::MTLCommandBuffer() = default;
MTLCommandBuffer::~MTLCommandBuffer() = default;

// shared_from_this() needs the buffer to be owned by a shared_ptr already; the encoder then keeps
// it alive.
std::shared_ptr<MTLComputeCommandEncoder> MTLCommandBuffer::computeCommandEncoder() {
  return std::make_shared<MTLComputeCommandEncoder>(shared_from_this());
}

std::shared_ptr<MTLBlitCommandEncoder> MTLCommandBuffer::blitCommandEncoder() {
  return std::make_shared<MTLBlitCommandEncoder>(shared_from_this());
}

void MTLCommandBuffer::record(MTLRecordedCommand command) {
  if (status_ != MTLCommandBufferStatusNotEnqueued) {
    MTLValidationReport("encoding into a command buffer that was already committed");
    return;
  }
  commands_.push_back(std::move(command));
}

void MTLCommandBuffer::commit() {
  if (status_ != MTLCommandBufferStatusNotEnqueued) {
    MTLValidationReport("commit: the command buffer was already committed");
    return;
  }
  status_ = MTLCommandBufferStatusCommitted;
  for (const MTLRecordedCommand& command : commands_) {
    if (const auto* dispatch = std::get_if<MTLDispatchCommand>(&command.work)) {
      MTLRunDispatch(*dispatch);
    } else {
      std::get<MTLSynchronizeCommand>(command.work).texture->markSynchronized();
    }
  }
  // Completed work no longer needs its resources.
  commands_.clear();
  status_ = MTLCommandBufferStatusCompleted;
}

void MTLCommandBuffer::waitUntilCompleted() {
  // commit() finishes the work before it returns, so there is nothing to block on here.
  if (status_ == MTLCommandBufferStatusNotEnqueued) {
    MTLValidationReport("waitUntilCompleted: the command buffer was never committed");
  }
}
