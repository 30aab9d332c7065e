// The kinds of output a FrameSink writes through.
#pragma once

#include "VideoIO.h"

namespace qm::video {

class FrameWriter {
 public:
  virtual ~FrameWriter() = default;
  virtual void Write(const Frame& frame) = 0;
  // Completes the output and moves it under its final name.
  virtual void Finish() = 0;
};

}  // namespace qm::video
