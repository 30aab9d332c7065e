// Peak resident memory of one frame through the whole chain of passes.
#pragma once

#include <string>

class My_Keying_Vision;

struct ChainMemory {
  double beforeMB = 0;     // resident before the chain
  double peakMB = 0;       // highest resident size while it ran
  bool peakReset = false;  // whether the kernel's peak counter could be reset first
};

// Upload, blur, thin, thicken, erosion, dilation, blur, composite and read-back of one
// 1920 x 1080 RGBA32Float frame, with the frame pipeline's four textures.
ChainMemory measureChainMemory(My_Keying_Vision& engine);
std::string describe(const ChainMemory& memory);
