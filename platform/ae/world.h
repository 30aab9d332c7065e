// Host worlds: a block of pixels in main memory with a row pitch, owned by the host.
// Plain records: value-initialise them (PF_EffectWorld world{}) to start cleared.
#pragma once

#include "ae/types.h"

struct PF_EffectWorld {
  A_long reserved0;
  A_long world_flags;
  void* data;       // first pixel of the top row
  A_long rowbytes;  // row pitch in bytes
  A_long width;
  A_long height;
  PF_LRect extent_hint;
  void* platform_ref;  // host's own reference to the world
  PF_RationalScale pix_aspect_ratio;
};
using PF_LayerDef = PF_EffectWorld;
