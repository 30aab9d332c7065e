#include "DisplayRotation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/display.h>
}

namespace qm::video {

Orientation OrientationOf(const std::int32_t* matrix) {
  // The 2 x 2 part: (a b; c d) maps (x, y) to (a x + c y, b x + d y).
  const double a = matrix[0], b = matrix[1], c = matrix[3], d = matrix[4];
  const double tolerance = 1e-3 * std::max({std::abs(a), std::abs(b), std::abs(c), std::abs(d)});
  const auto small = [&](double v) { return std::abs(v) <= tolerance; };
  const auto sign = [](double v) { return v > 0 ? 1 : -1; };
  if (tolerance > 0 && small(b) && small(c) && !small(a) && !small(d)) return {sign(a), 0, 0, sign(d)};
  if (tolerance > 0 && small(a) && small(d) && !small(b) && !small(c)) return {0, sign(b), sign(c), 0};
  return {};
}

Orientation UprightOrientation(const AVStream& video) {
  const auto* matrix =
      reinterpret_cast<const std::int32_t*>(av_stream_get_side_data(&video, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
  return matrix ? OrientationOf(matrix) : Orientation{};
}

std::optional<Orientation> UprightOrientation(const AVFrame& picture) {
  const AVFrameSideData* side = av_frame_get_side_data(&picture, AV_FRAME_DATA_DISPLAYMATRIX);
  if (!side || side->size < static_cast<std::size_t>(9 * sizeof(std::int32_t))) return std::nullopt;
  return OrientationOf(reinterpret_cast<const std::int32_t*>(side->data));
}

void ShowUpright(const Frame& in, Orientation o, Frame& out) {
  const bool sideways = o.Sideways();
  out.Resize(sideways ? in.height : in.width, sideways ? in.width : in.height);
  out.index = in.index;
  out.pts = in.pts;
  out.duration = in.duration;
  // The shown pixel (x, y) comes from the stored one found by the inverse (transposed) map, taken
  // from where the map puts the stored picture's origin.
  const int origin_x = o.xx < 0 || o.yx < 0 ? out.width - 1 : 0;
  const int origin_y = o.xy < 0 || o.yy < 0 ? out.height - 1 : 0;
  constexpr std::size_t kPixel = 4 * sizeof(std::uint16_t);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      const int dx = x - origin_x, dy = y - origin_y;
      const int sx = o.xx * dx + o.xy * dy;
      const int sy = o.yx * dx + o.yy * dy;
      std::memcpy(&out.rgba[(static_cast<std::size_t>(y) * out.width + x) * 4],
                  &in.rgba[(static_cast<std::size_t>(sy) * in.width + sx) * 4], kPixel);
    }
  }
}

}  // namespace qm::video
