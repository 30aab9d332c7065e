// The drawing suites: images are copied from the effect's buffer and composited onto the
// control's RGBA surface. Paths are not drawn by this host.
#include <cstring>
#include <memory>

#include "ae/drawbot.h"
#include "core/SuiteRegistry.h"
#include "panel/PanelContext.h"
#include "suites/HostSuites.h"

namespace qm {

namespace {

constexpr SPErr kBadParameter = PF_Err_BAD_CALLBACK_PARAM;

// The supplier and the surface are parts of the draw reference, so the effect gets borrowed
// pointers that are valid only as long as that reference is.
SPErr GetSupplier(DRAWBOT_DrawRef draw, DRAWBOT_SupplierRef* supplier) {
  if (draw == nullptr || supplier == nullptr) return kBadParameter;
  *supplier = &draw->supplier;
  return kSPNoError;
}

SPErr GetSurface(DRAWBOT_DrawRef draw, DRAWBOT_SurfaceRef* surface) {
  if (draw == nullptr || surface == nullptr) return kBadParameter;
  *surface = &draw->surface;
  return kSPNoError;
}

SPErr NewImageFromBuffer(DRAWBOT_SupplierRef supplier, int width, int height, int row_bytes, DRAWBOT_PixelLayout layout,
                         const void* data, DRAWBOT_ImageRef* image) {
  // Rows may be padded but not shorter than the picture: a width of 10 needs a row_bytes of at
  // least 40. A negative stride fails the same test.
  if (supplier == nullptr || image == nullptr || data == nullptr || width <= 0 || height <= 0 ||
      row_bytes < width * 4) {
    return kBadParameter;
  }
  if (layout != kDRAWBOT_PixelLayout_32BGRA_Straight) return kDRAWBOT_UnsupportedError;
  auto made = std::make_unique<DRAWBOT_ObjectOpaque>();
  made->supplier = supplier;
  made->width = width;
  made->height = height;
  // The copy is tightly packed, so row padding is dropped and the caller's buffer is not needed
  // after the call. With a width of 10 and a row_bytes of 48, row 2 is read from byte 96 and
  // stored at byte 80.
  made->bgra.resize(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    std::memcpy(&made->bgra[static_cast<std::size_t>(y) * width * 4],
                static_cast<const uint8_t*>(data) + static_cast<std::size_t>(y) * row_bytes,
                static_cast<std::size_t>(width) * 4);
  }
  *image = made.release();
  // Counts images made and not yet released. ReleaseObject lowers it through the supplier pointer
  // kept in the image, so the supplier must outlive its images.
  ++supplier->live_objects;
  return kSPNoError;
}

SPErr ReleaseObject(DRAWBOT_ObjectRef object) {
  if (object == nullptr) return kBadParameter;
  // The count goes down before the delete because the supplier is reached through the object.
  --object->supplier->live_objects;
  delete object;
  return kSPNoError;
}

SPErr DrawImage(DRAWBOT_SurfaceRef surface, DRAWBOT_ImageRef image, const DRAWBOT_PointF32* origin, float alpha) {
  if (surface == nullptr || surface->target == nullptr || image == nullptr || origin == nullptr) return kBadParameter;
  // The stride is width * 4 because the stored copy has no padding. The origin is cut toward zero
  // to whole pixels, so 10.7 becomes 10 and -0.5 becomes 0.
  surface->target->CompositeBGRA(image->bgra.data(), image->width, image->height,
                                 static_cast<std::size_t>(image->width) * 4, static_cast<int>(origin->x),
                                 static_cast<int>(origin->y), alpha);
  return kSPNoError;
}

// The path entries are real functions that report an error, so an effect that calls one gets a
// result code instead of jumping through a null pointer.
SPErr NoPathMoveTo(DRAWBOT_PathRef, float, float) { return kDRAWBOT_UnsupportedError; }
SPErr NoPathLineTo(DRAWBOT_PathRef, float, float) { return kDRAWBOT_UnsupportedError; }
SPErr NoPathAddRect(DRAWBOT_PathRef, const DRAWBOT_RectF32*) { return kDRAWBOT_UnsupportedError; }
SPErr NoPathClose(DRAWBOT_PathRef) { return kDRAWBOT_UnsupportedError; }

const DRAWBOT_DrawbotSuite1 kDrawSuite{GetSupplier, GetSurface};
const DRAWBOT_SupplierSuite1 kSupplierSuite{NewImageFromBuffer, ReleaseObject};
const DRAWBOT_SurfaceSuite2 kSurfaceSuite{DrawImage};
const DRAWBOT_PathSuite1 kPathSuite{NoPathMoveTo, NoPathLineTo, NoPathAddRect, NoPathClose};

}  // namespace

void RegisterDrawbotSuites() {
  SuiteRegistry& registry = SuiteRegistry::Instance();
  registry.Add(kDRAWBOT_DrawSuite, kDRAWBOT_DrawSuite_Version1, &kDrawSuite);
  registry.Add(kDRAWBOT_SupplierSuite, kDRAWBOT_SupplierSuite_Version1, &kSupplierSuite);
  registry.Add(kDRAWBOT_SurfaceSuite, kDRAWBOT_SurfaceSuite_Version2, &kSurfaceSuite);
  registry.Add(kDRAWBOT_PathSuite, kDRAWBOT_PathSuite_Version1, &kPathSuite);
}

}  // namespace qm
