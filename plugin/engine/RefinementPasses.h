// The GPU passes that refine a matte and composite the frame, on a kernel set. Every pass takes
// its destination texture first and returns it once the device has finished; a pass whose
// kernels are missing leaves its destination as it was.
#pragma once

#include <functional>

#include "engine/KernelSet.h"
#include "engine/Recycler.h"
#include "metal/Metal.h"

class RefinementPasses {
 public:
  explicit RefinementPasses(KernelSet& kernels) : kernels_(kernels) {}
  RefinementPasses(const RefinementPasses&) = delete;
  RefinementPasses& operator=(const RefinementPasses&) = delete;

  MTLTextureRef gaussianBlurFragmentFilter_V2(MTLTextureRef destination, MTLTextureRef source, int radius);
  MTLTextureRef ErosionFilter(MTLTextureRef destination, MTLTextureRef source, int radius);
  MTLTextureRef DilationFilter(MTLTextureRef destination, MTLTextureRef source, int radius);
  // Thin and thicken change the source in place; the frame pipeline passes one texture twice.
  MTLTextureRef ThinFilter(MTLTextureRef destination, MTLTextureRef source, int amount);
  MTLTextureRef ThickenFilter(MTLTextureRef destination, MTLTextureRef source, int amount);
  MTLTextureRef add_ChromaKeyFragment(MTLTextureRef output, MTLTextureRef frame, MTLTextureRef matte,
                                      bool showMaskOnly);
  // The frame with its colours cleaned where the matte is soft (EdgeColours.cpp), written to
  // `destination` (the frame's size and format) and returned; `frame` itself when the kernels
  // are missing or a texture cannot be made.
  MTLTextureRef cleanEdgeColours(MTLTextureRef destination, MTLTextureRef frame, MTLTextureRef matte);

  // Records a dispatch of `pipeline` covering width x height threads.
  static void encodeDispatch(MTLComputeCommandEncoder& encoder, const MTLComputePipelineStateRef& pipeline,
                             NSUInteger width, NSUInteger height);

  // While set, every pass synchronises its output for reading by the CPU.
  bool cpuReadback = true;

 private:
  using KernelUse = KernelSet::KernelUse;

  // Binds a pass's buffers and inline constants to the encoder.
  using BindConstants = std::function<void(MTLComputeCommandEncoder& encoder)>;
  // A horizontal then a vertical dispatch through an intermediate texture; radius 0 copies
  // with the vertical dispatch alone. When `both` is given, its one dispatch does both.
  MTLTextureRef separablePass(MTLTextureRef destination, MTLTextureRef source, int radius,
                              const MTLComputePipelineStateRef& horizontal, const MTLComputePipelineStateRef& vertical,
                              const MTLComputePipelineStateRef& both, const BindConstants& bindConstants);
  // Erosion or dilation by its two kernels, or at small radii by `both` when it exists.
  MTLTextureRef morphologyPass(MTLTextureRef destination, MTLTextureRef source, int radius, KernelUse horizontal,
                               KernelUse vertical, const MTLComputePipelineStateRef& both);
  MTLTextureRef toneCurvePass(MTLTextureRef destination, MTLTextureRef source, int amount,
                              const MTLComputePipelineStateRef& pipeline);
  // Ends the encoding, synchronises `written` for the CPU when cpuReadback is set, commits
  // and waits.
  void finishPass(const MTLCommandBufferRef& commandBuffer, const MTLComputeCommandEncoderRef& encoder,
                  const MTLTextureRef& written) const;

  KernelSet& kernels_;
  // Intermediate textures of separable passes, for reuse.
  Recycler<MTLTextureRef> intermediates_{2};
  // The estimates and level images of clean edge colours: three a level, up to 4096 x 4096.
  Recycler<MTLTextureRef> estimates_{3 * 12 + 2};
};
