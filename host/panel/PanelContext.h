// What the editor hands an effect for drawing one of its custom controls: a context whose
// drawing reference leads to a supplier of images and to a surface, an RGBA image of the
// control's size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ae/drawbot.h"
#include "ae/types.h"

namespace qm {

struct RGBA8 {
  uint8_t r, g, b, a;
};

// The control's pixels: 8-bit RGBA with straight alpha, rows top to bottom.
class PanelSurface {
 public:
  PanelSurface(int width, int height, RGBA8 background);

  int width() const { return width_; }
  int height() const { return height_; }
  RGBA8 pixel(int x, int y) const;

  // Source-over of straight-alpha BGRA pixels (`width` x `height`, rows `row_bytes` apart) with
  // their top-left corner at (left, top), scaled by `opacity`; what falls outside is clipped.
  void CompositeBGRA(const uint8_t* bgra, int width, int height, std::size_t row_bytes, int left, int top,
                     float opacity);

  // False when the file cannot be written.
  bool WritePng(const std::string& path) const;

 private:
  int width_;
  int height_;
  std::vector<uint8_t> rgba_;
};

}  // namespace qm

// Drawing objects as the host keeps them behind the DRAWBOT references.
struct DRAWBOT_SupplierOpaque {
  int live_objects = 0;  // made and not yet released
};
struct DRAWBOT_ObjectOpaque {
  DRAWBOT_SupplierOpaque* supplier = nullptr;  // the one that made it
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgra;  // straight alpha, rows packed
};
struct DRAWBOT_SurfaceOpaque {
  qm::PanelSurface* target = nullptr;
};
struct DRAWBOT_DrawOpaque {
  DRAWBOT_SupplierOpaque supplier;
  DRAWBOT_SurfaceOpaque surface;
};
struct PF_ContextOpaque {
  DRAWBOT_DrawOpaque draw;
};

namespace qm {

class PanelContext {
 public:
  PanelContext(int width, int height, RGBA8 background);
  PanelContext(const PanelContext&) = delete;
  PanelContext& operator=(const PanelContext&) = delete;

  PF_ContextH handle() { return &context_; }
  PanelSurface& surface() { return surface_; }
  int live_objects() const { return context_.draw.supplier.live_objects; }

 private:
  PanelSurface surface_;
  PF_ContextOpaque context_;
};

}  // namespace qm
