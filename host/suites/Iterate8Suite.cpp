/*
 * Walks a four-byte-per-pixel image row by row on the calling thread and hands each pair of source
 * and destination pixels to the effect's callback, stopping at the first error it returns.
 */
#include <algorithm>

#include "ae/suites.h"
#include "core/HostWorld.h"
#include "core/SuiteRegistry.h"
#include "suites/HostSuites.h"

namespace qm {

namespace {

// Calls pix_fn for every 8-bit pixel of src inside area, with the matching pixel of dst.
PF_Err Iterate(void*, A_long, A_long, PF_EffectWorld* src, const PF_Rect* area, void* refcon,
               PF_Err (*pix_fn)(void*, A_long, A_long, void*, void*), PF_EffectWorld* dst) {
  if (src == nullptr || dst == nullptr || pix_fn == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  // The loop below steps four bytes per pixel, so a source of another pixel size is refused.
  if (PixelSize(HostWorld::Of(src) != nullptr ? HostWorld::Of(src)->pixel_format() : 0) != 4) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  const PF_Rect whole{0, 0, src->width, src->height};
  const PF_Rect& r = area != nullptr ? *area : whole;
  // The area is clipped to both worlds: x from -5 to 2000 with a 1920-wide source and a 1280-wide
  // destination visits 0 to 1279. An area with nothing left calls nothing and succeeds.
  for (A_long y = std::max(r.top, 0); y < std::min({r.bottom, src->height, dst->height}); ++y) {
    for (A_long x = std::max(r.left, 0); x < std::min({r.right, src->width, dst->width}); ++x) {
      auto* in = static_cast<std::byte*>(src->data) + y * src->rowbytes + x * 4;
      auto* out = static_cast<std::byte*>(dst->data) + y * dst->rowbytes + x * 4;
      if (const PF_Err err = pix_fn(refcon, x, y, in, out); err != PF_Err_NONE) return err;
    }
  }
  return PF_Err_NONE;
}

const PF_Iterate8Suite1 kIterate8Suite{Iterate};

}  // namespace

void RegisterIterate8Suite() {
  SuiteRegistry::Instance().Add(kPFIterate8Suite, kPFIterate8SuiteVersion1, &kIterate8Suite);
}

}  // namespace qm
