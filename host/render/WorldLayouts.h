// The host layouts frames travel in, and the conversions between them and the video layer's
// 16-bit straight RGBA frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/HostWorld.h"
#include "video/VideoIO.h"

namespace qm {

struct WorldLayout {
  const char* name;       // as given on the command line
  uint32_t pixel_format;  // the host's code
};

// Every layout the host can render in: ae8, ae16, ae32, bgra8, bgra32, vuya8, vuya32.
const std::vector<WorldLayout>& WorldLayouts();

// The layout of a name; throws HostError for an unknown one.
const WorldLayout& LayoutNamed(const std::string& name);

// The layout of a code; throws HostError for an unknown one.
const WorldLayout& LayoutOf(uint32_t pixel_format);

// Writes the frame into the world (same size) in the world's layout.
void FillWorld(const video::Frame& frame, HostWorld& world);

// Reads the world back into the frame (size set from the world), clamping to the frame's range.
void ReadWorld(const HostWorld& world, video::Frame& frame);

}  // namespace qm
