// Worlds the host allocates: pixels in main memory in one of the host layouts.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "ae/pixel_formats.h"
#include "ae/world.h"

namespace qm {

class HostWorld {
 public:
  // A zero-filled world; `extra_row_bytes` pads every row beyond width x pixel size.
  HostWorld(A_long width, A_long height, uint32_t pixel_format, A_long extra_row_bytes = 0);
  HostWorld(const HostWorld&) = delete;
  HostWorld& operator=(const HostWorld&) = delete;

  PF_EffectWorld* world() { return &world_; }
  const PF_EffectWorld* world() const { return &world_; }
  uint32_t pixel_format() const { return pixel_format_; }
  std::byte* row(A_long y) { return pixels_.data() + static_cast<std::size_t>(y) * world_.rowbytes; }
  const std::byte* row(A_long y) const { return pixels_.data() + static_cast<std::size_t>(y) * world_.rowbytes; }

  // The world a PF_EffectWorld belongs to, or null when the host did not make it.
  static HostWorld* Of(const PF_EffectWorld* world);

 private:
  PF_EffectWorld world_{};
  uint32_t pixel_format_;
  std::vector<std::byte> pixels_;
};

// Bytes a pixel of the layout takes: 4, 8 or 16; 0 for an unknown code.
std::size_t PixelSize(uint32_t pixel_format);

}  // namespace qm
