// A recogniser: a frame in, the matte of its subject out. The user chooses one of three by the
// control "Recognition Type"; the engine holds one of each behind this interface.
#pragma once

#include <cstdint>

#include "coreimage/CoreImage.h"
#include "corevideo/CVPixelBuffer.h"
#include "engine/MatteFault.h"

struct TemporalFrame;

// The recognisers, by the control's value.
enum class Recognition : int32_t {
  kModel = 0,               // the matting model
  kPersonSegmentation = 1,  // person segmentation (Darwin 21 and later)
  kSaliency = 2,            // objectness-based saliency
};

// The recogniser a control value chooses: any value outside the list is the model.
Recognition recognitionOf(int32_t recognitionType);

class Recognizer {
 public:
  virtual ~Recognizer() = default;
  // The matte of `frame` at the frame's size, or null with `fault` saying why. `temporal` (null:
  // the frame on its own) is the memory of a recogniser that keeps one; the others clear it.
  virtual CIImageRef matteOf(const CVPixelBufferRef& frame, const TemporalFrame* temporal, MatteFault& fault) = 0;
};
