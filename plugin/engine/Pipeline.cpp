// The frame pipeline: a host frame in, the keyed frame (or the matte) out. Every pass waits
// for the device, so the stages run strictly one after another.
#include "ae/world.h"
#include "effect/ShiftInfo.h"
#include "engine/My_Keying_Vision.h"

MatteFault My_Keying_Vision::test(PF_InData* in_data, const PF_EffectWorld* input, PF_EffectWorld* output,
                                  const My_Paraameter* params, int32_t pixelFormat) {
  const MTLTextureDescriptorRef descriptor = makeTextureDescriptor(output->width, output->height, pixelFormat);
  MTLTextureRef inTexture = device->newTextureWithDescriptor(descriptor);
  MTLTextureRef outTexture = device->newTextureWithDescriptor(descriptor);
  // A world the device has no texture for stays as the host gave it: an empty one has nothing to
  // key, any other has no matte.
  if (!inTexture || !outTexture) {
    return output->width > 0 && output->height > 0 ? MatteFault::kTextures : MatteFault::kNone;
  }
  EffectWorld_to_inTexture(in_data, inTexture, input, pixelFormat);
  MatteFault fault = MatteFault::kNone;
  const MTLTextureRef result = CPU_GPU_Render_Basics(outTexture, inTexture, params, &fault);
  Texture_to_EffectWorld(in_data, result, output, pixelFormat);
  // Without its kernels no pass ran, whatever the recogniser gave.
  return allKernelsPresent(params->shift->cleanEdgeColours && !params->shift->showMaskOnly) ? fault
                                                                                         : MatteFault::kKernels;
}

MTLTextureRef My_Keying_Vision::CPU_GPU_Render_Basics(MTLTextureRef output, MTLTextureRef input,
                                                      const My_Paraameter* params, MatteFault* fault) {
  const ShiftInfo& s = *params->shift;
  const MTLTextureRef matteA = makeTexture(input);
  const MTLTextureRef matteB = makeTexture(input);
  if (!matteA || !matteB) {
    if (fault != nullptr) *fault = MatteFault::kTextures;
    return output;
  }
  const MatteFault recogniserFault =
      MTLTexture_2_CVPixelBufferRef_2_vison(matteA, input, s.recognitionType, params->temporal);
  if (fault != nullptr) *fault = recogniserFault;
  gaussianBlurFragmentFilter_V2(matteB, matteA, s.flickerBlur);
  if (s.reduceDetails > 0) ThinFilter(matteB, matteB, s.reduceDetails);
  if (s.addDetails > 0) ThickenFilter(matteB, matteB, s.addDetails);
  ErosionFilter(matteA, matteB, s.maskShrink);
  DilationFilter(matteB, matteA, s.maskInflation);
  gaussianBlurFragmentFilter_V2(matteA, matteB, s.maskBlur);
  // matteB is free again: it takes the frame with clean edge colours.
  const MTLTextureRef frame = s.cleanEdgeColours && !s.showMaskOnly ? cleanEdgeColours(matteB, input, matteA) : input;
  return add_ChromaKeyFragment(std::move(output), frame, matteA, s.showMaskOnly);
}
