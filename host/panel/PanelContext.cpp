/*
 * Keeps a control's pixels in memory as packed RGBA, blends BGRA images onto them and saves them
 * as a PNG. PanelContext owns such a surface and links it into the drawing context, so whoever
 * holds the context's handle can reach the pixels.
 */
#include "panel/PanelContext.h"

#include <lodepng.h>

#include <algorithm>
#include <cmath>

namespace qm {

PanelSurface::PanelSurface(int width, int height, RGBA8 background)
    : width_(width), height_(height), rgba_(static_cast<std::size_t>(width) * height * 4) {
  for (std::size_t i = 0; i < rgba_.size(); i += 4) {
    rgba_[i] = background.r;
    rgba_[i + 1] = background.g;
    rgba_[i + 2] = background.b;
    rgba_[i + 3] = background.a;
  }
}

// Does no range check: x and y must lie within the surface.
RGBA8 PanelSurface::pixel(int x, int y) const {
  const uint8_t* p = &rgba_[(static_cast<std::size_t>(y) * width_ + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

void PanelSurface::CompositeBGRA(const uint8_t* bgra, int width, int height, std::size_t row_bytes, int left, int top,
                                 float opacity) {
  // Folding the division by 255 into the opacity lets one multiplication turn an alpha byte into 0
  // to 1: byte 255 at opacity 0.2 gives 0.2.
  const float scale = std::clamp(opacity, 0.0f, 1.0f) / 255.0f;
  // Starting at `-top` skips the rows above the surface: with top = -3 the first row drawn is 3.
  // The loop conditions clip the bottom and right edges.
  for (int y = std::max(0, -top); y < height && top + y < height_; ++y) {
    const uint8_t* row = bgra + static_cast<std::size_t>(y) * row_bytes;
    for (int x = std::max(0, -left); x < width && left + x < width_; ++x) {
      const uint8_t* src = row + static_cast<std::size_t>(x) * 4;
      uint8_t* dst = &rgba_[(static_cast<std::size_t>(top + y) * width_ + left + x) * 4];
      const float src_alpha = src[3] * scale;
      const float dst_alpha = dst[3] / 255.0f;
      const float out_alpha = src_alpha + dst_alpha * (1.0f - src_alpha);
      // Both pixels are fully transparent here; going on would divide by zero.
      if (out_alpha <= 0.0f) continue;
      const uint8_t src_rgb[3] = {src[2], src[1], src[0]};
      for (int c = 0; c < 3; ++c) {
        // Straight alpha needs the colours weighted by their alphas and divided by the resulting
        // one. White at alpha 0.2 gives 51 over opaque black (51 / 1), but stays 255 over a
        // transparent pixel (51 / 0.2).
        const float mixed = (src_rgb[c] * src_alpha + dst[c] * dst_alpha * (1.0f - src_alpha)) / out_alpha;
        dst[c] = static_cast<uint8_t>(std::lround(std::clamp(mixed, 0.0f, 255.0f)));
      }
      dst[3] = static_cast<uint8_t>(std::lround(out_alpha * 255.0f));
    }
  }
}

bool PanelSurface::WritePng(const std::string& path) const {
  return lodepng::encode(path, rgba_, static_cast<unsigned>(width_), static_cast<unsigned>(height_)) == 0;
}

PanelContext::PanelContext(int width, int height, RGBA8 background) : surface_(width, height, background) {
  // The context points at this object's own member; a copied PanelContext would still draw to the
  // original's surface, which is why copying is deleted.
  context_.draw.surface.target = &surface_;
}

}  // namespace qm
