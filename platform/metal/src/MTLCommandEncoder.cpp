/*
 * Turns encoder calls into recorded commands. A compute encoder holds the current pipeline,
 * textures and buffers, and each dispatch copies that state into a command for the command buffer,
 * so later changes affect only later dispatches. A blit encoder records texture synchronisation
 * directly. Once ended, an encoder reports further calls and records nothing more. No work runs
 * until the command buffer is committed.
 */
#include "metal/MTLCommandEncoder.h"

#include <cstring>
#include <string>
#include <utility>

#include "MTLRecordedCommand.h"
#include "metal/MTLValidation.h"

namespace {

bool validIndex(NSUInteger index, NSUInteger count, const char* operation) {
  if (index < count) return true;
  MTLValidationReport(std::string(operation) + ": index " + std::to_string(index) + " is out of range");
  return false;
}

}  // namespace

MTLComputeCommandEncoder::MTLComputeCommandEncoder(MTLCommandBufferRef commandBuffer)
    : commandBuffer_(std::move(commandBuffer)) {}

// Gate for the compute calls: false, with a report naming the operation, once endEncoding() has
// run.
bool MTLComputeCommandEncoder::encoding(const char* operation) const {
  if (!ended_) return true;
  MTLValidationReport(std::string(operation) + ": the encoder has ended");
  return false;
}

void MTLComputeCommandEncoder::setComputePipelineState(MTLComputePipelineStateRef state) {
  if (encoding("setComputePipelineState")) pipeline_ = std::move(state);
}

void MTLComputeCommandEncoder::setTexture(MTLTextureRef texture, NSUInteger index) {
  if (encoding("setTexture") && validIndex(index, QM_MAX_TEXTURES, "setTexture")) {
    textures_[index] = std::move(texture);
  }
}

void MTLComputeCommandEncoder::setBuffer(MTLBufferRef buffer, NSUInteger offset, NSUInteger index) {
  if (encoding("setBuffer") && validIndex(index, QM_MAX_BUFFERS, "setBuffer")) {
    // Replaces the whole slot, dropping inline bytes from an earlier setBytes. The offset is not
    // checked here; MTLRunDispatch clamps it to the buffer's length.
    buffers_[index] = BufferBinding{std::move(buffer), offset, {}};
  }
}

void MTLComputeCommandEncoder::setBytes(const void* bytes, NSUInteger length, NSUInteger index) {
  if (!encoding("setBytes") || !validIndex(index, QM_MAX_BUFFERS, "setBytes")) return;
  BufferBinding binding;
  // The bytes are copied, so the caller may reuse its memory at once. Null or zero length leaves
  // an empty binding, which clears the slot.
  if (bytes != nullptr && length > 0) {
    binding.bytes.resize(length);
    std::memcpy(binding.bytes.data(), bytes, length);
  }
  buffers_[index] = std::move(binding);
}

void MTLComputeCommandEncoder::dispatchThreadgroups(MTLSize threadgroupsPerGrid, MTLSize threadsPerThreadgroup) {
  if (!encoding("dispatchThreadgroups")) return;
  if (pipeline_ == nullptr) {
    MTLValidationReport("dispatchThreadgroups: no compute pipeline state is set");
    return;
  }
  MTLDispatchCommand dispatch;
  dispatch.pipeline = pipeline_;
  dispatch.textures = textures_;
  // Copied, not moved: the bindings stay set, so a following dispatch need only change what
  // differs.
  for (int i = 0; i < QM_MAX_BUFFERS; ++i) {
    dispatch.buffers[i] = buffers_[i].buffer;
    dispatch.offsets[i] = buffers_[i].offset;
    dispatch.inlineBytes[i] = buffers_[i].bytes;
  }
  dispatch.threadgroups = threadgroupsPerGrid;
  dispatch.threadsPerThreadgroup = threadsPerThreadgroup;
  commandBuffer_->record({std::move(dispatch)});
}

void MTLComputeCommandEncoder::endEncoding() {
  // Dispatches were handed over as they were made, so ending flushes nothing.
  if (encoding("endEncoding")) ended_ = true;
}

MTLBlitCommandEncoder::MTLBlitCommandEncoder(MTLCommandBufferRef commandBuffer)
    : commandBuffer_(std::move(commandBuffer)) {}

void MTLBlitCommandEncoder::synchronizeResource(MTLTextureRef texture) {
  if (ended_) {
    MTLValidationReport("synchronizeResource: the encoder has ended");
    return;
  }
  // A null texture is skipped without a report.
  if (texture != nullptr) commandBuffer_->record({MTLSynchronizeCommand{std::move(texture)}});
}

void MTLBlitCommandEncoder::synchronizeTexture(MTLTextureRef texture, NSUInteger slice, NSUInteger level) {
  if (slice != 0 || level != 0) {
    MTLValidationReport("synchronizeTexture: slice and level must be 0 for a 2-D texture without mipmaps");
    return;
  }
  synchronizeResource(std::move(texture));
}

void MTLBlitCommandEncoder::endEncoding() {
  if (ended_) MTLValidationReport("endEncoding: the encoder has ended");
  ended_ = true;
}
