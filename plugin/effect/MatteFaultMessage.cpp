/*
 * Puts together one sentence from the effect's display name and a reason chosen by the fault.
 * Reasons about the model name its path, so that the user can see which file was tried.
 */
#include "effect/MatteFaultMessage.h"

#include "effect/Registration.h"

namespace {

// Takes the 0-based number: the popup's second choice, 2, is stored as 1 and gives "person
// segmentation".
std::string RecogniserName(int recognitionType) {
  switch (recognitionType) {
    case 1:
      return "person segmentation";
    case 2:
      return "saliency";
    default:
      return "the matting model";
  }
}

std::string ModelPath(const My_Keying_Vision& engine) {
  const NSURLRef& url = engine.model().modelURL;
  // Without a URL the bare file name stands in for the path.
  return url ? url->path() : "my_model_1920x1080_V1.mlmodelc";
}

std::string Reason(const My_Keying_Vision& engine, MatteFault fault, int recognitionType) {
  switch (fault) {
    case MatteFault::kKernels:
      return "its bundle has no usable default.metallib";
    case MatteFault::kModelLoad:
      return "cannot load the matting model at " + ModelPath(engine);
    case MatteFault::kModelPrediction:
      return "the matting model at " + ModelPath(engine) + " gave no matte";
    case MatteFault::kTextures:
      return "the compute device cannot make textures of the frame's size (too large for it, or no memory)";
    // RenderFrame returns before this for kNone and kInterrupted, so neither is blamed on a
    // recogniser.
    default:
      return RecogniserName(recognitionType) + " gave no matte";
  }
}

}  // namespace

std::string MatteFaultMessage(const My_Keying_Vision& engine, MatteFault fault, int recognitionType) {
  return std::string(kDisplayName) + " could not make the matte: " + Reason(engine, fault, recognitionType);
}
