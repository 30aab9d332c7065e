// The kinds of output a FrameSink writes through.
#pragma once

#include "video_io.h"

namespace qm::video {

class FrameWriter {
 public:
  virtual ~FrameWriter() = default;
  virtual void write(const Frame& frame) = 0;
  // Completes the output and moves it under its final name.
  virtual void finish() = 0;
};

}  // namespace qm::video
