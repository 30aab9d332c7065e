// The passes that refine a matte: Gaussian blur, erosion, dilation, thinning, thickening.
#include <algorithm>

#include "engine/BlurWeights.h"
#include "engine/My_Keying_Vision.h"

namespace {

// The sliders' range; the weight table and the work grow with the radius.
constexpr int kMaxRadius = 100;
// Up to this radius erosion and dilation run both directions in one dispatch; their cost
// grows with the radius, that of the two-dispatch form does not.
constexpr int kOneDispatchMorphologyRadius = 10;
// Up to this radius the blur runs both directions in one dispatch, keeping binary32 sums
// between them; above it the two dispatches cost less.
constexpr int kOneDispatchBlurRadius = 20;

int sliderRadius(int radius) { return std::clamp(radius, 0, kMaxRadius); }

}  // namespace

MTLTextureRef My_Keying_Vision::gaussianBlurFragmentFilter_V2(MTLTextureRef destination, MTLTextureRef source,
                                                              int radius) {
  if (!kernelsPresent({{blurHPipeline, "gaussianblurHorizontal"}, {blurVPipeline, "gaussianblurVertical"}}) ||
      destination == nullptr || source == nullptr) {
    return destination;
  }
  const int32_t r = sliderRadius(radius);
  const std::vector<float> weights = gaussianBlurWeights(r);
  const MTLBufferRef weightBuffer =
      device->newBufferWithBytes(weights.data(), weights.size() * sizeof(float), MTLResourceStorageModeShared);
  if (weightBuffer == nullptr) return destination;
  const MTLComputePipelineStateRef& both = r <= kOneDispatchBlurRadius ? blurHVPipeline : nullptr;
  return separablePass(destination, source, r, blurHPipeline, blurVPipeline, both, [&](MTLComputeCommandEncoder& encoder) {
    encoder.setBuffer(weightBuffer, 0, 1);
    encoder.setBytes(&r, sizeof r, 2);
  });
}

MTLTextureRef My_Keying_Vision::ErosionFilter(MTLTextureRef destination, MTLTextureRef source, int radius) {
  return morphologyPass(std::move(destination), std::move(source), radius, {erosionHPipeline, "erosionKernel_H"},
                        {erosionVPipeline, "erosionKernel_V"}, erosionHVPipeline);
}

MTLTextureRef My_Keying_Vision::DilationFilter(MTLTextureRef destination, MTLTextureRef source, int radius) {
  return morphologyPass(std::move(destination), std::move(source), radius, {dilationHPipeline, "dilationKernel_H"},
                        {dilationVPipeline, "dilationKernel_V"}, dilationHVPipeline);
}

MTLTextureRef My_Keying_Vision::morphologyPass(MTLTextureRef destination, MTLTextureRef source, int radius,
                                               KernelUse horizontal, KernelUse vertical,
                                               const MTLComputePipelineStateRef& both) {
  if (!kernelsPresent({horizontal, vertical}) || destination == nullptr || source == nullptr) return destination;
  const int32_t r = std::max(radius, 0);
  return separablePass(std::move(destination), std::move(source), r, horizontal.pipeline, vertical.pipeline,
                       r <= kOneDispatchMorphologyRadius ? both : nullptr,
                       [&](MTLComputeCommandEncoder& encoder) { encoder.setBytes(&r, sizeof r, 0); });
}

MTLTextureRef My_Keying_Vision::ThinFilter(MTLTextureRef destination, MTLTextureRef source, int amount) {
  if (!kernelsPresent({{thinPipeline, "thinKernel"}}) || source == nullptr) return destination;
  return toneCurvePass(std::move(destination), std::move(source), amount, thinPipeline);
}

MTLTextureRef My_Keying_Vision::ThickenFilter(MTLTextureRef destination, MTLTextureRef source, int amount) {
  if (!kernelsPresent({{thickenPipeline, "thickenKernel"}}) || source == nullptr) return destination;
  return toneCurvePass(std::move(destination), std::move(source), amount, thickenPipeline);
}
