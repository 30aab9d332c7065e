/*
 * Answers the effect's custom UI events. A draw event copies the decoded logo into host memory,
 * makes an image of it and draws that through the host's drawing suites; mouse events only put
 * text in the Info panel. Drawing is a chain in which each step runs only while no error has
 * occurred, and a single block at the end releases whatever was obtained, judging by which
 * pointers are no longer null.
 */
#include "panel/PanelEvents.h"

#include <cstddef>

#include "ae/suites.h"
#include "panel/HostSuites.h"
#include "panel/MyUIImage.h"

namespace {

constexpr const char* kInfoSecondLine = "Adobe Systems, Inc.";

PF_Err ShowInInfoPanel(PF_InData* in_data, const char* first_line) {
  const PF_AdvAppSuite2* info = nullptr;
  PF_Err err = AcquireHostSuite(in_data, kPFAdvAppSuite, kPFAdvAppSuiteVersion2, &info);
  if (err != PF_Err_NONE) return err;
  err = info->PF_InfoDrawText3(first_line, kInfoSecondLine, nullptr);
  // The suite goes back whether or not the call worked; err keeps the call's result.
  ReleaseHostSuite(in_data, kPFAdvAppSuite, kPFAdvAppSuiteVersion2);
  return err;
}

PF_Err GetDrawingReference(PF_InData* in_data, PF_ContextH context, DRAWBOT_DrawRef* draw) {
  const PF_EffectCustomUISuite1* custom_ui = nullptr;
  PF_Err err = AcquireHostSuite(in_data, kPFEffectCustomUISuite, kPFEffectCustomUISuiteVersion1, &custom_ui);
  if (err != PF_Err_NONE) return err;
  err = custom_ui->PF_GetDrawingReference(context, draw);
  ReleaseHostSuite(in_data, kPFEffectCustomUISuite, kPFEffectCustomUISuiteVersion1);
  return err;
}

// RGBA with straight alpha becomes BGRA with the same alpha.
void CopyAsBGRA(const MyImage_png& logo, unsigned char* bgra) {
  // The cast comes first so that the whole product is computed in size_t rather than in 32-bit
  // int.
  const std::size_t count = static_cast<std::size_t>(logo.width) * logo.height * 4;
  for (std::size_t n = 0; n < count; n += 4) {
    // Channels 0 and 2 change places: the bytes 10, 20, 30, 255 are stored as 30, 20, 10, 255.
    bgra[n] = logo.pixels[n + 2];
    bgra[n + 1] = logo.pixels[n + 1];
    bgra[n + 2] = logo.pixels[n];
    bgra[n + 3] = logo.pixels[n + 3];
  }
}

// The size test lets CopyAsBGRA index without bounds checks: a 200 x 50 logo must hold exactly
// 40000 bytes.
bool HasPixels(const MyImage_png* logo) {
  return logo != nullptr && logo->width > 0 && logo->height > 0 &&
         logo->pixels.size() == static_cast<std::size_t>(logo->width) * logo->height * 4;
}

}  // namespace

PF_Err DrawEvent(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* /*params*/[], PF_LayerDef* /*output*/,
                 PF_EventExtra* event) {
  DRAWBOT_Suites drawbot{};
  PF_Err err = AEFX_AcquireDrawbotSuites(in_data, out_data, &drawbot);
  if (err != PF_Err_NONE) return err;

  DRAWBOT_DrawRef draw = nullptr;
  DRAWBOT_SupplierRef supplier = nullptr;
  DRAWBOT_SurfaceRef surface = nullptr;
  err = GetDrawingReference(in_data, event->contextH, &draw);
  if (err == PF_Err_NONE) err = drawbot.drawbot_suiteP->GetSupplier(draw, &supplier);
  if (err == PF_Err_NONE) err = drawbot.drawbot_suiteP->GetSurface(draw, &surface);

  // The pointer is read once, so the size tested, the pixels copied and the size drawn belong to
  // the same image.
  const MyImage_png* const logo = logo_img;
  const PF_HandleSuite2* handles = nullptr;
  PF_Handle buffer = nullptr;
  DRAWBOT_ImageRef image = nullptr;
  // Without a usable logo err stays as it is, so an otherwise good draw event succeeds with
  // nothing drawn.
  if (err == PF_Err_NONE && HasPixels(logo)) {
    err = AcquireHostSuite(in_data, kPFHandleSuite, kPFHandleSuiteVersion2, &handles);
    if (err == PF_Err_NONE) {
      buffer = handles->host_new_handle(static_cast<std::size_t>(logo->width) * logo->height * 4);
      // A failed allocation skips the lock, and a failed lock leaves a buffer that is still
      // disposed of at the end; both report out of memory.
      auto* bgra = static_cast<unsigned char*>(buffer != nullptr ? handles->host_lock_handle(buffer) : nullptr);
      if (bgra == nullptr) {
        err = PF_Err_OUT_OF_MEMORY;
      } else {
        CopyAsBGRA(*logo, bgra);
        err = drawbot.supplier_suiteP->NewImageFromBuffer(supplier, logo->width, logo->height, logo->width * 4,
                                                          kDRAWBOT_PixelLayout_32BGRA_Straight, bgra, &image);
      }
    }
    if (err == PF_Err_NONE) {
      const DRAWBOT_PointF32 origin{static_cast<float>(event->effect_win.current_frame.left),
                                    static_cast<float>(event->effect_win.current_frame.top)};
      err = drawbot.surface_suiteP->DrawImage(surface, image, &origin, 1.0f);
    }
  }

  // Release runs backwards: the image before the memory it was made from, the handle before its
  // suite, and the drawing suites last, because ReleaseObject is called through one of them.
  if (image != nullptr) drawbot.supplier_suiteP->ReleaseObject(image);
  if (buffer != nullptr) {
    handles->host_unlock_handle(buffer);
    handles->host_dispose_handle(buffer);
  }
  // A failed acquire sets handles to null, so only a suite that is really held is released.
  if (handles != nullptr) ReleaseHostSuite(in_data, kPFHandleSuite, kPFHandleSuiteVersion2);
  AEFX_ReleaseDrawbotSuites(in_data, out_data);
  return err;
}

PF_Err HandleEvent(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                   PF_EventExtra* event) {
  if (event == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  // In Premiere Pro the mouse events succeed without a suite being asked for.
  const bool premiere = in_data->appl_id == kAppId_PremierePro;
  switch (event->e_type) {
    case PF_Event_DRAW:
      return DrawEvent(in_data, out_data, params, output, event);
    case PF_Event_DO_CLICK:
      return premiere ? PF_Err_NONE : ShowInInfoPanel(in_data, "ColorGrid - Do Click Event");
    case PF_Event_DRAG:
      return premiere ? PF_Err_NONE : ShowInInfoPanel(in_data, "ColorGrid - Drag Event");
    case PF_Event_ADJUST_CURSOR:
      return premiere ? PF_Err_NONE : ShowInInfoPanel(in_data, "ColorGrid - Change Cursor Event");
    default:
      return PF_Err_NONE;
  }
}
