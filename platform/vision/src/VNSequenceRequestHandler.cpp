/*
 * Performs the requests in order, skipping null ones, and goes on after a failure, so later
 * requests still get results while the caller sees the first error.
 */
#include "vision/VNSequenceRequestHandler.h"

bool VNSequenceRequestHandler::performRequests(const std::vector<VNRequestRef>& requests,
                                               const CVPixelBufferRef& onCVPixelBuffer, NSErrorRef* error) {
  bool ok = true;
  for (const VNRequestRef& request : requests) {
    if (!request) continue;
    NSErrorRef requestError;
    // Assigned on failure too, so results of an earlier frame never linger.
    request->results_ =
        onCVPixelBuffer ? request->perform(onCVPixelBuffer, &requestError) : std::vector<VNPixelBufferObservationRef>{};
    if (!onCVPixelBuffer) requestError = NSError::errorWithDomain(VNErrorDomain, VNErrorInvalidFormat, "no frame");
    if (requestError && ok) {
      NSErrorAssign(error, requestError);
      ok = false;
    }
  }
  return ok;
}
