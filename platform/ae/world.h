// Host worlds: a block of pixels in main memory with a row pitch, owned by the host.
#pragma once

#include "ae/types.h"

struct PF_EffectWorld {
  A_long reserved0 = 0;
  A_long world_flags = 0;
  void* data = nullptr;  // first pixel of the top row
  A_long rowbytes = 0;   // row pitch in bytes
  A_long width = 0;
  A_long height = 0;
  PF_LRect extent_hint{};
  void* platform_ref = nullptr;  // host's own reference to the world
  PF_RationalScale pix_aspect_ratio{};
};
using PF_LayerDef = PF_EffectWorld;
