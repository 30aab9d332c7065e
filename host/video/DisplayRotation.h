// How a picture is shown upright: the display matrix a video track or a decoded picture carries
// (a phone held upright, a photo's orientation tag), applied to decoded frames as players do.
#pragma once

#include <optional>

extern "C" {
#include <libavformat/avformat.h>
}

#include "VideoIO.h"

namespace qm::video {

// Where a stored pixel (x, y) lands when shown: (xx * x + yx * y, xy * x + yy * y), moved back
// into the picture. Each factor is -1, 0 or 1: quarter turns, mirrored or not.
struct Orientation {
  int xx = 1, xy = 0, yx = 0, yy = 1;

  bool AsStored() const { return xx == 1 && yy == 1; }
  // Rows become columns: the shown picture is the stored one's height wide.
  bool Sideways() const { return xx == 0; }
};

// The orientation a display matrix gives; as stored for matrices that do not move pixels onto
// pixels (turns that are not quarter turns, shears).
Orientation OrientationOf(const std::int32_t* matrix);

// The orientation the track `video` states; as stored when it states none.
Orientation UprightOrientation(const AVStream& video);

// The orientation a decoded picture states (a photo's orientation tag), if it states one.
std::optional<Orientation> UprightOrientation(const AVFrame& picture);

// `in` as shown with `orientation` into `out` (resized; timing copied).
void ShowUpright(const Frame& in, Orientation orientation, Frame& out);

}  // namespace qm::video
