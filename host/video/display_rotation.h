// The rotation a video track asks players to apply (its display matrix), and turning decoded
// frames upright by it, as players do.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include "video_io.h"

namespace qm::video {

// Quarter turns clockwise that show the track's pictures upright: 0 to 3. Rotations that are
// not a multiple of 90 degrees, and mirroring, are not applied (0).
int upright_quarter_turns(const AVStream& video);

// `in` turned clockwise by `quarter_turns` quarter turns into `out` (resized; timing copied).
void turn_clockwise(const Frame& in, int quarter_turns, Frame& out);

}  // namespace qm::video
