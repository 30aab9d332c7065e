// What every pass shares: the thread-group geometry, the separable
// two-dispatch shape, and finishing a command buffer.
#include <algorithm>
#include "engine/RefinementPasses.h"

namespace {

// The number of groups and the size of one group, kept together because each is meaningful only
// with the other.
struct DispatchGeometry {
  MTLSize threadgroups;
  MTLSize threadsPerThreadgroup;
};

// Groups of w x (m / w) threads, w the execution width and m the most threads a group may
// have, enough of them to cover width x height.
DispatchGeometry dispatchGeometry(const MTLComputePipelineState& pipeline, NSUInteger width, NSUInteger height) {
  // At least 1, as w divides below.
  const NSUInteger w = std::max<NSUInteger>(1, pipeline.threadExecutionWidth());
  // Also at least 1, for a pipeline whose group limit is smaller than its execution width.
  const NSUInteger h = std::max<NSUInteger>(1, pipeline.maxTotalThreadsPerThreadgroup() / w);
  // Rounds up so the last columns and rows are covered. With w 32 and a limit of 1024, h is 32; a
  // 1920 x 1080 target takes 60 x 34 groups, which span 1088 rows, 8 more than the texture has.
  return {MTLSizeMake((width + w - 1) / w, (height + h - 1) / h, 1), MTLSizeMake(w, h, 1)};
}

void dispatch(MTLComputeCommandEncoder& encoder, const DispatchGeometry& geometry) {
  encoder.dispatchThreadgroups(geometry.threadgroups, geometry.threadsPerThreadgroup);
}

}  // namespace

// Textures and constants are the caller's to bind. The pipeline must not be null, since it is
// dereferenced for its geometry, and the encoder is left open for further dispatches.
void RefinementPasses::encodeDispatch(MTLComputeCommandEncoder& encoder, const MTLComputePipelineStateRef& pipeline,
                                      NSUInteger width, NSUInteger height) {
  encoder.setComputePipelineState(pipeline);
  dispatch(encoder, dispatchGeometry(*pipeline, width, height));
}

// Blocks until the GPU is done, so on return the written texture can be read and scratch textures
// reused. The encoder and command buffer must not be used afterwards.
void RefinementPasses::finishPass(const MTLCommandBufferRef& commandBuffer, const MTLComputeCommandEncoderRef& encoder,
                                  const MTLTextureRef& written) const {
  // A command buffer allows one open encoder at a time, so the compute encoder has to end before
  // the blit encoder is made.
  encoder->endEncoding();
  // The GPU's writes to a managed texture reach the CPU's copy only through a synchronise; it goes
  // into the same command buffer so that the wait below covers it too.
  if (cpuReadback) {
    const MTLBlitCommandEncoderRef blit = commandBuffer->blitCommandEncoder();
    blit->synchronizeTexture(written, 0, 0);
    blit->endEncoding();
  }
  commandBuffer->commit();
  commandBuffer->waitUntilCompleted();
}

// Runs a filter either as one combined dispatch or as a horizontal one followed by a vertical one.
// bindConstants is called once for each dispatch encoded. The horizontal pipeline and the
// destination must not be null, as the geometry is taken from them before any check.
MTLTextureRef RefinementPasses::separablePass(MTLTextureRef destination, MTLTextureRef source, int radius,
                                              const MTLComputePipelineStateRef& horizontal,
                                              const MTLComputePipelineStateRef& vertical,
                                              const MTLComputePipelineStateRef& both,
                                              const BindConstants& bindConstants) {
  const DispatchGeometry geometry = dispatchGeometry(*horizontal, destination->width(), destination->height());
  // The combined kernel needs no intermediate texture, and radius is not consulted on this path.
  if (both != nullptr) {
    const MTLCommandBufferRef commandBuffer = kernels_.commandQueue->commandBuffer();
    const MTLComputeCommandEncoderRef encoder = commandBuffer->computeCommandEncoder();
    encoder->setComputePipelineState(both);
    encoder->setTexture(source, 1);
    encoder->setTexture(destination, 0);
    bindConstants(*encoder);
    dispatch(*encoder, geometry);
    finishPass(commandBuffer, encoder, destination);
    return destination;
  }
  MTLTextureRef intermediate;
  if (radius > 0) {
    // Width, height and pixel format must all agree: the horizontal result has to cover exactly
    // the area the vertical dispatch reads, at the destination's precision.
    const auto sameShape = [&](const MTLTextureRef& t) {
      return t->width() == destination->width() && t->height() == destination->height() &&
             t->pixelFormat() == destination->pixelFormat();
    };
    // Private storage is enough, because only the two GPU dispatches touch this texture and the
    // CPU never reads it.
    intermediate = intermediates_.take(sameShape, [&] {
      return kernels_.device->newTextureWithDescriptor(KernelSet::makeTextureDescriptor_Basics(
          static_cast<int>(destination->width()), static_cast<int>(destination->height()), destination->pixelFormat(),
          MTLStorageModePrivate));
    });
    // Leaves before a command buffer is made, so the destination keeps its old contents and the
    // caller gets no other sign of the failure.
    if (intermediate == nullptr) return destination;
  }
  const MTLCommandBufferRef commandBuffer = kernels_.commandQueue->commandBuffer();
  const MTLComputeCommandEncoderRef encoder = commandBuffer->computeCommandEncoder();
  // Skipped for a radius of 0 or less, when no intermediate was taken.
  if (intermediate != nullptr) {
    encoder->setComputePipelineState(horizontal);
    encoder->setTexture(source, 1);
    encoder->setTexture(intermediate, 0);
    bindConstants(*encoder);
    dispatch(*encoder, geometry);
  }
  // The vertical dispatch reads the finished horizontal result; at radius 0 its single tap
  // copies the source directly.
  encoder->setComputePipelineState(vertical);
  encoder->setTexture(intermediate != nullptr ? intermediate : source, 1);
  encoder->setTexture(destination, 0);
  bindConstants(*encoder);
  dispatch(*encoder, geometry);
  finishPass(commandBuffer, encoder, destination);
  // Must stay after finishPass: only once the GPU has finished may another pass write to this
  // texture.
  if (intermediate != nullptr) intermediates_.giveBack(std::move(intermediate));
  return destination;
}

MTLTextureRef RefinementPasses::toneCurvePass(MTLTextureRef destination, MTLTextureRef source, int amount,
                                              const MTLComputePipelineStateRef& pipeline) {
  // Turns a percentage into a fraction, 25 into 0.25; values outside 0 to 100 are not clamped
  // here.
  const auto strength = static_cast<float>(amount / 100.0);
  const MTLCommandBufferRef commandBuffer = kernels_.commandQueue->commandBuffer();
  const MTLComputeCommandEncoderRef encoder = commandBuffer->computeCommandEncoder();
  encoder->setComputePipelineState(pipeline);
  encoder->setTexture(source, 1);
  encoder->setTexture(source, 0);
  encoder->setBytes(&strength, sizeof strength, 0);
  // The grid follows the source's size, as the source is the texture written.
  dispatch(*encoder, dispatchGeometry(*pipeline, source->width(), source->height()));
  // The kernel writes the source; that is the texture to make current for the CPU.
  finishPass(commandBuffer, encoder, source);
  return destination;
}

MTLTextureRef RefinementPasses::add_ChromaKeyFragment(MTLTextureRef output, MTLTextureRef frame, MTLTextureRef matte,
                                                      bool showMaskOnly) {
  // A missing kernel or texture leaves the output as it was and still returns it, so the caller
  // cannot tell from the result. The kernel check comes first, so a missing kernel is reported
  // even when a texture is null too.
  if (!kernels_.kernelsPresent({{kernels_.chromaKeyPipeline, "add_ChromaKeyFragment"}}) || output == nullptr ||
      frame == nullptr || matte == nullptr) {
    return output;
  }
  const MTLCommandBufferRef commandBuffer = kernels_.commandQueue->commandBuffer();
  const MTLComputeCommandEncoderRef encoder = commandBuffer->computeCommandEncoder();
  encoder->setComputePipelineState(kernels_.chromaKeyPipeline);
  encoder->setTexture(output, 0);
  encoder->setTexture(frame, 1);
  encoder->setTexture(matte, 2);
  // One byte at buffer index 1, matching the length and index given to setBytes, which copies it;
  // the local may go out of scope before the GPU runs.
  const uint8_t flag = showMaskOnly ? 1 : 0;
  encoder->setBytes(&flag, 1, 1);
  // Sized by the output alone; frame and matte are not compared with it here.
  dispatch(*encoder, dispatchGeometry(*kernels_.chromaKeyPipeline, output->width(), output->height()));
  finishPass(commandBuffer, encoder, output);
  return output;
}
