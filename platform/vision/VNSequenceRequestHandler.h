// Performs Vision requests on frames. One handler may be shared by several threads that
// perform requests at the same time.
#pragma once

#include <vector>

#include "vision/VNRequest.h"

class VNSequenceRequestHandler {
 public:
  // Performs each request on the frame (32BGRA, 32RGBA, 64RGBAHalf or 128RGBAFloat) and stores
  // its results in it. False and the first error when a request failed.
  bool performRequests(const std::vector<VNRequestRef>& requests, const CVPixelBufferRef& onCVPixelBuffer,
                       NSErrorRef* error);
};
