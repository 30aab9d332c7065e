// Per-pixel steps that finish a keyed frame: inverting its matte and putting it over a background.
#pragma once

#include <array>
#include <cstdint>

#include "video/VideoIO.h"

namespace qm {

// Inverts the matte of a keyed frame (its alpha) or of a grey matte frame (its colour; its alpha
// stays opaque).
void InvertMatte(video::Frame& frame, bool grey_matte);

// The grey matte of a keyed frame: its alpha as grey, opaque.
video::Frame GreyMatteOf(const video::Frame& keyed);

// The keyed frame `grey_matte` makes of `frame`: its colour, and its alpha times the matte.
video::Frame KeyedBy(const video::Frame& frame, const video::Frame& grey_matte);

// Replaces the colour of a keyed frame where its matte is soft (between 0 and 1) by the subject's
// own colour, estimated without what was behind it (see ForegroundEstimation.h), in linear light.
// Elsewhere the frame is unchanged.
void CleanEdgeColours(video::Frame& keyed);

// Puts the keyed frame (straight alpha) over an opaque `background` of the same size, mixing in
// linear light, as light from the subject and from what is behind it adds up. Where the matte is
// 0 the result is the background's colour exactly, where it is 1 the frame's. The result is opaque.
void CompositeOver(video::Frame& keyed, const video::Frame& background);

// The same over one colour (16-bit sRGB).
void CompositeOver(video::Frame& keyed, const std::array<std::uint16_t, 3>& colour);

}  // namespace qm
