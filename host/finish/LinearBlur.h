// The blurred backdrop of `--background blur:RADIUS`: a frame blurred in linear light.
#pragma once

#include "video/VideoIO.h"

namespace qm {

// `frame` blurred by three box blurs in a row (close to a Gaussian), each across and down, in
// linear light; edges repeat the border pixels. The blur reaches about `radius` pixels. Opaque.
video::Frame BlurredInLinearLight(const video::Frame& frame, int radius);

}  // namespace qm
