// The blur's weight table.
#pragma once

#include <vector>

// The 2r+1 taps of a Gaussian with sigma = r/3, tap k for the offset k - r, normalised to sum
// to 1; r = 0 gives the single tap 1. A negative r counts as 0.
std::vector<float> gaussianBlurWeights(int radius);
