// Why a frame did not get its matte.
#pragma once

// What kept a frame from getting its matte; kNone when it got one.
enum class MatteFault {
  kNone,
  kKernels,          // a pass has no pipeline state: default.metallib is missing, unusable or incomplete
  kModelLoad,        // the compiled model at modelURL does not load
  kModelPrediction,  // the loaded model gave no matte
  kRecogniser,       // person segmentation or saliency gave no matte
  kTextures,         // the device cannot make the frame's textures (too large for it, or no memory)
  kInterrupted,      // the user cancelled the render between two stages of the frame
};
