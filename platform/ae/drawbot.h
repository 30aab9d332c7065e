// Drawing for custom panels: a drawing reference gives a supplier (which makes images) and a
// surface (which draws them). Functions return kSPNoError on success. Plain records:
// value-initialise them to start cleared.
#pragma once

#include "ae/basic_suite.h"
#include "ae/types.h"

struct DRAWBOT_DrawOpaque;
using DRAWBOT_DrawRef = DRAWBOT_DrawOpaque*;
struct DRAWBOT_SupplierOpaque;
using DRAWBOT_SupplierRef = DRAWBOT_SupplierOpaque*;
struct DRAWBOT_SurfaceOpaque;
using DRAWBOT_SurfaceRef = DRAWBOT_SurfaceOpaque*;
// Objects a supplier makes; each is released with ReleaseObject.
struct DRAWBOT_ObjectOpaque;
using DRAWBOT_ObjectRef = DRAWBOT_ObjectOpaque*;
using DRAWBOT_ImageRef = DRAWBOT_ObjectRef;
using DRAWBOT_PathRef = DRAWBOT_ObjectRef;

struct DRAWBOT_PointF32 {
  float x;
  float y;
};

struct DRAWBOT_RectF32 {
  float left;
  float top;
  float width;
  float height;
};

// Byte order of an image buffer's pixels, and whether colour is premultiplied by alpha.
enum DRAWBOT_PixelLayout : A_long {
  kDRAWBOT_PixelLayout_24RGB = 0,
  kDRAWBOT_PixelLayout_24BGR = 1,
  kDRAWBOT_PixelLayout_32RGB = 2,
  kDRAWBOT_PixelLayout_32BGR = 3,
  kDRAWBOT_PixelLayout_32ARGB_Straight = 4,
  kDRAWBOT_PixelLayout_32ARGB_Premul = 5,
  kDRAWBOT_PixelLayout_32BGRA_Straight = 6,
  kDRAWBOT_PixelLayout_32BGRA_Premul = 7,
};

// What a host answers for a drawing operation it does not offer.
inline constexpr SPErr kDRAWBOT_UnsupportedError = 0x44524e53;  // 'DRNS'

inline constexpr const char* kDRAWBOT_DrawSuite = "DRAWBOT Draw Suite";
inline constexpr int32_t kDRAWBOT_DrawSuite_Version1 = 1;
struct DRAWBOT_DrawbotSuite1 {
  SPErr (*GetSupplier)(DRAWBOT_DrawRef draw, DRAWBOT_SupplierRef* supplier);
  SPErr (*GetSurface)(DRAWBOT_DrawRef draw, DRAWBOT_SurfaceRef* surface);
};

inline constexpr const char* kDRAWBOT_SupplierSuite = "DRAWBOT Supplier Suite";
inline constexpr int32_t kDRAWBOT_SupplierSuite_Version1 = 1;
struct DRAWBOT_SupplierSuite1 {
  // An image of width x height pixels copied from `data`, rows `row_bytes` apart.
  SPErr (*NewImageFromBuffer)(DRAWBOT_SupplierRef supplier, int width, int height, int row_bytes,
                              DRAWBOT_PixelLayout layout, const void* data, DRAWBOT_ImageRef* image);
  SPErr (*ReleaseObject)(DRAWBOT_ObjectRef object);
};

inline constexpr const char* kDRAWBOT_SurfaceSuite = "DRAWBOT Surface Suite";
inline constexpr int32_t kDRAWBOT_SurfaceSuite_Version2 = 2;
struct DRAWBOT_SurfaceSuite2 {
  // Composites the image with its top-left corner at `origin`, scaled by `alpha` (0..1).
  SPErr (*DrawImage)(DRAWBOT_SurfaceRef surface, DRAWBOT_ImageRef image, const DRAWBOT_PointF32* origin, float alpha);
};

inline constexpr const char* kDRAWBOT_PathSuite = "DRAWBOT Path Suite";
inline constexpr int32_t kDRAWBOT_PathSuite_Version1 = 1;
struct DRAWBOT_PathSuite1 {
  SPErr (*MoveTo)(DRAWBOT_PathRef path, float x, float y);
  SPErr (*LineTo)(DRAWBOT_PathRef path, float x, float y);
  SPErr (*AddRect)(DRAWBOT_PathRef path, const DRAWBOT_RectF32* rect);
  SPErr (*Close)(DRAWBOT_PathRef path);
};

// The four drawing suites a panel draw uses, acquired together.
struct DRAWBOT_Suites {
  const DRAWBOT_DrawbotSuite1* drawbot_suiteP;
  const DRAWBOT_SupplierSuite1* supplier_suiteP;
  const DRAWBOT_SurfaceSuite2* surface_suiteP;
  const DRAWBOT_PathSuite1* path_suiteP;
};
