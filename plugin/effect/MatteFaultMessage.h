// What the editor is asked to show when a frame's matte could not be made.
#pragma once

#include <string>

#include "engine/My_Keying_Vision.h"

// One English line naming what is broken: the kernel library, the model (by its location in
// `engine`) or the recogniser chosen by `recognitionType`.
std::string MatteFaultMessage(const My_Keying_Vision& engine, MatteFault fault, int recognitionType);
