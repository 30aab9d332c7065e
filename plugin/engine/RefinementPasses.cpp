// The passes that refine a matte: Gaussian blur, erosion, dilation, thinning, thickening.
#include <algorithm>

#include "engine/BlurWeights.h"
#include "engine/RefinementPasses.h"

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

MTLTextureRef RefinementPasses::gaussianBlurFragmentFilter_V2(MTLTextureRef destination, MTLTextureRef source,
                                                              int radius) {
  if (!kernels_.kernelsPresent(
          {{kernels_.blurHPipeline, "gaussianblurHorizontal"}, {kernels_.blurVPipeline, "gaussianblurVertical"}}) ||
      destination == nullptr || source == nullptr) {
    return destination;
  }
  const int32_t r = sliderRadius(radius);
  const std::vector<float> weights = gaussianBlurWeights(r);
  const MTLBufferRef weightBuffer =
      kernels_.device->newBufferWithBytes(weights.data(), weights.size() * sizeof(float), MTLResourceStorageModeShared);
  if (weightBuffer == nullptr) return destination;
  const MTLComputePipelineStateRef& both = r <= kOneDispatchBlurRadius ? kernels_.blurHVPipeline : nullptr;
  return separablePass(destination, source, r, kernels_.blurHPipeline, kernels_.blurVPipeline, both,
                       [&](MTLComputeCommandEncoder& encoder) {
                         encoder.setBuffer(weightBuffer, 0, 1);
                         encoder.setBytes(&r, sizeof r, 2);
                       });
}

MTLTextureRef RefinementPasses::ErosionFilter(MTLTextureRef destination, MTLTextureRef source, int radius) {
  return morphologyPass(std::move(destination), std::move(source), radius,
                        {kernels_.erosionHPipeline, "erosionKernel_H"}, {kernels_.erosionVPipeline, "erosionKernel_V"},
                        kernels_.erosionHVPipeline);
}

MTLTextureRef RefinementPasses::DilationFilter(MTLTextureRef destination, MTLTextureRef source, int radius) {
  return morphologyPass(std::move(destination), std::move(source), radius,
                        {kernels_.dilationHPipeline, "dilationKernel_H"},
                        {kernels_.dilationVPipeline, "dilationKernel_V"}, kernels_.dilationHVPipeline);
}

MTLTextureRef RefinementPasses::morphologyPass(MTLTextureRef destination, MTLTextureRef source, int radius,
                                               KernelUse horizontal, KernelUse vertical,
                                               const MTLComputePipelineStateRef& both) {
  if (!kernels_.kernelsPresent({horizontal, vertical}) || destination == nullptr || source == nullptr) {
    return destination;
  }
  const int32_t r = std::max(radius, 0);
  return separablePass(std::move(destination), std::move(source), r, horizontal.pipeline, vertical.pipeline,
                       r <= kOneDispatchMorphologyRadius ? both : nullptr,
                       [&](MTLComputeCommandEncoder& encoder) { encoder.setBytes(&r, sizeof r, 0); });
}

MTLTextureRef RefinementPasses::ThinFilter(MTLTextureRef destination, MTLTextureRef source, int amount) {
  if (!kernels_.kernelsPresent({{kernels_.thinPipeline, "thinKernel"}}) || source == nullptr) return destination;
  return toneCurvePass(std::move(destination), std::move(source), amount, kernels_.thinPipeline);
}

MTLTextureRef RefinementPasses::ThickenFilter(MTLTextureRef destination, MTLTextureRef source, int amount) {
  if (!kernels_.kernelsPresent({{kernels_.thickenPipeline, "thickenKernel"}}) || source == nullptr) return destination;
  return toneCurvePass(std::move(destination), std::move(source), amount, kernels_.thickenPipeline);
}
