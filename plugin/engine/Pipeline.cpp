// The frame pipeline: a host frame in, the keyed frame (or the matte) out. Every pass waits
// for the device, so the stages run strictly one after another, and a render the user cancels
// stops between two of them.
#include <functional>

#include "ae/world.h"
#include "effect/ShiftInfo.h"
#include "engine/My_Keying_Vision.h"

namespace {

bool Interrupted(const My_Paraameter* params) { return params->interrupted && params->interrupted(); }

}  // namespace

MatteFault My_Keying_Vision::test(PF_InData* in_data, const PF_EffectWorld* input, PF_EffectWorld* output,
                                  const My_Paraameter* params, int32_t pixelFormat) {
  const MTLTextureDescriptorRef descriptor = kernels_.makeTextureDescriptor(output->width, output->height, pixelFormat);
  MTLTextureRef inTexture = kernels_.device->newTextureWithDescriptor(descriptor);
  MTLTextureRef outTexture = kernels_.device->newTextureWithDescriptor(descriptor);
  // A world the device has no texture for stays as the host gave it: an empty one has nothing to
  // key, any other has no matte.
  if (!inTexture || !outTexture) {
    return output->width > 0 && output->height > 0 ? MatteFault::kTextures : MatteFault::kNone;
  }
  // A cancelled frame leaves the output world as the host gave it.
  if (Interrupted(params)) return MatteFault::kInterrupted;
  ::EffectWorld_to_inTexture(in_data, inTexture, input, pixelFormat);
  MatteFault fault = MatteFault::kNone;
  const MTLTextureRef result = CPU_GPU_Render_Basics(outTexture, inTexture, params, &fault);
  if (fault == MatteFault::kInterrupted || Interrupted(params)) return MatteFault::kInterrupted;
  ::Texture_to_EffectWorld(in_data, result, output, pixelFormat);
  // Without its kernels no pass ran, whatever the recogniser gave.
  const bool cleanEdges = params->shift->cleanEdgeColours && !params->shift->showMaskOnly;
  return kernels_.allKernelsPresent(cleanEdges) ? fault : MatteFault::kKernels;
}

MTLTextureRef My_Keying_Vision::CPU_GPU_Render_Basics(MTLTextureRef output, MTLTextureRef input,
                                                      const My_Paraameter* params, MatteFault* fault) {
  const ShiftInfo& s = *params->shift;
  const MTLTextureRef matteA = kernels_.makeTexture(input);
  const MTLTextureRef matteB = kernels_.makeTexture(input);
  if (!matteA || !matteB) {
    if (fault != nullptr) *fault = MatteFault::kTextures;
    return output;
  }
  MatteFault recogniserFault = MatteFault::kNone;
  MTLTextureRef frame = input;
  MTLTextureRef result = output;
  const std::function<void()> stages[] = {
      [&] {
        recogniserFault = MTLTexture_2_CVPixelBufferRef_2_vison(matteA, input, s.recognitionType, params->temporal);
      },
      [&] { passes_.gaussianBlurFragmentFilter_V2(matteB, matteA, s.flickerBlur); },
      [&] {
        if (s.reduceDetails > 0) passes_.ThinFilter(matteB, matteB, s.reduceDetails);
      },
      [&] {
        if (s.addDetails > 0) passes_.ThickenFilter(matteB, matteB, s.addDetails);
      },
      [&] { passes_.ErosionFilter(matteA, matteB, s.maskShrink); },
      [&] { passes_.DilationFilter(matteB, matteA, s.maskInflation); },
      [&] { passes_.gaussianBlurFragmentFilter_V2(matteA, matteB, s.maskBlur); },
      // matteB is free again: it takes the frame with clean edge colours.
      [&] {
        if (s.cleanEdgeColours && !s.showMaskOnly) frame = passes_.cleanEdgeColours(matteB, input, matteA);
      },
      [&] { result = passes_.add_ChromaKeyFragment(output, frame, matteA, s.showMaskOnly); },
  };
  for (const std::function<void()>& stage : stages) {
    if (Interrupted(params)) {
      if (fault != nullptr) *fault = MatteFault::kInterrupted;
      return result;
    }
    stage();
  }
  if (fault != nullptr) *fault = recogniserFault;
  return result;
}
