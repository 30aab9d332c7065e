/*
 * Reads a track's display matrix as a number of clockwise quarter turns and applies such turns to
 * decoded pictures by copying pixels. A matrix that is absent, mirrored, degenerate or not close
 * to a quarter turn counts as no rotation.
 */
#include "display_rotation.h"

#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/display.h>
}

namespace qm::video {

int upright_quarter_turns(const AVStream& video) {
  const int32_t* matrix = reinterpret_cast<const int32_t*>(
      av_stream_get_side_data(&video, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
  if (matrix == nullptr) return 0;
  // A negative determinant of the 2 x 2 part means the picture is also mirrored.
  if (static_cast<double>(matrix[0]) * matrix[4] - static_cast<double>(matrix[1]) * matrix[3] < 0) return 0;
  const double counterclockwise = av_display_rotation_get(matrix);
  if (std::isnan(counterclockwise)) return 0;
  const double quarters = counterclockwise / 90.0;
  const long whole = std::lround(quarters);
  // The tolerance of 0.001 quarter turns, or 0.09 degrees, absorbs rounding in the fixed-point
  // matrix.
  if (std::abs(quarters - static_cast<double>(whole)) > 1e-3) return 0;
  // The sign flips from counterclockwise to clockwise: 90 degrees gives whole 1, then -1, then 3.
  return static_cast<int>(((-whole % 4) + 4) % 4);
}

// The two frames must be different objects, since resizing the output would change the input's
// size before it is read.
void turn_clockwise(const Frame& in, int quarter_turns, Frame& out) {
  const int turns = ((quarter_turns % 4) + 4) % 4;
  const bool sideways = turns % 2 == 1;
  out.resize(sideways ? in.height : in.width, sideways ? in.width : in.height);
  out.index = in.index;
  out.pts = in.pts;
  out.duration = in.duration;
  constexpr std::size_t kPixel = 4 * sizeof(std::uint16_t);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      int sx = x, sy = y;  // the input pixel that lands at (x, y)
      switch (turns) {
        // For a 3 x 2 input, output pixel (0, 0) comes from (0, 1), the bottom left corner.
        case 1: sx = y; sy = in.height - 1 - x; break;
        case 2: sx = in.width - 1 - x; sy = in.height - 1 - y; break;
        case 3: sx = in.width - 1 - y; sy = x; break;
        default: break;
      }
      std::memcpy(&out.rgba[(static_cast<std::size_t>(y) * out.width + x) * 4],
                  &in.rgba[(static_cast<std::size_t>(sy) * in.width + sx) * 4], kPixel);
    }
  }
}

}  // namespace qm::video
