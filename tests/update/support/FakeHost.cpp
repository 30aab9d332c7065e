/*
 * Plays the host's side of the suite interface for the handlers under test. Acquire looks a suite
 * up by name and version in fixed tables of function pointers; those functions reach the running
 * FakeHost through current_, which the constructor sets and the destructor clears, so just one
 * host may live at a time. Acquiring, making and releasing move counters up and down, which lets a
 * test find what was not given back, and what is drawn or sent to the info panel is kept for it.
 */
#include "support/FakeHost.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "ae/suites.h"

struct DRAWBOT_DrawOpaque {};
struct DRAWBOT_SupplierOpaque {};
struct DRAWBOT_SurfaceOpaque {};
struct DRAWBOT_ObjectOpaque {
  FakeHost::DrawnImage image;
};
struct PF_ContextOpaque {
  DRAWBOT_DrawOpaque draw;
  DRAWBOT_SupplierOpaque supplier;
  DRAWBOT_SurfaceOpaque surface;
};
struct PF_HandleBlock {
  // Sized once in NewHandle, so the pointer given out by LockHandle stays valid until the handle
  // is disposed of.
  std::vector<uint8_t> bytes;
  bool locked = false;
};

FakeHost* FakeHost::current_ = nullptr;

struct FakeSuites {
  static FakeHost& host() { return *FakeHost::current_; }

  __attribute__((format(printf, 2, 3))) static A_long Sprintf(A_char* buffer, const A_char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vsprintf(buffer, format, arguments);  // unbounded, as hosts do
    va_end(arguments);
    return written;
  }

  static PF_Handle NewHandle(std::size_t size) {
    ++host().handles_made;
    ++host().live_handles;
    auto* handle = new PF_HandleBlock();
    // Zero-filled, since resize value-initializes the bytes.
    handle->bytes.resize(size);
    return handle;
  }
  static void* LockHandle(PF_Handle handle) {
    handle->locked = true;
    return handle->bytes.data();
  }
  static void UnlockHandle(PF_Handle handle) { handle->locked = false; }
  static void DisposeHandle(PF_Handle handle) {
    --host().live_handles;
    delete handle;
  }
  static std::size_t HandleSize(PF_Handle handle) { return handle->bytes.size(); }

  static PF_Err GetDrawingReference(PF_ContextH context, DRAWBOT_DrawRef* reference) {
    *reference = &context->draw;
    return PF_Err_NONE;
  }
  static SPErr GetSupplier(DRAWBOT_DrawRef, DRAWBOT_SupplierRef* supplier) {
    *supplier = &host().context_->supplier;
    return kSPNoError;
  }
  static SPErr GetSurface(DRAWBOT_DrawRef, DRAWBOT_SurfaceRef* surface) {
    *surface = &host().context_->surface;
    return kSPNoError;
  }
  static SPErr NewImage(DRAWBOT_SupplierRef, int width, int height, int row_bytes, DRAWBOT_PixelLayout layout,
                        const void* data, DRAWBOT_ImageRef* image) {
    auto* made = new DRAWBOT_ObjectOpaque();
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Copies row_bytes * height bytes, so the caller may reuse its buffer at once; the last row
    // has to be there in full, padding included. The widening keeps the product out of int. Origin
    // and alpha stay empty until the image is drawn.
    made->image = {std::vector<uint8_t>(bytes, bytes + static_cast<std::size_t>(row_bytes) * height),
                   width,
                   height,
                   row_bytes,
                   layout,
                   {},
                   0};
    ++host().live_images;
    *image = made;
    return kSPNoError;
  }
  static SPErr ReleaseObject(DRAWBOT_ObjectRef object) {
    --host().live_images;
    delete object;
    return kSPNoError;
  }
  static SPErr DrawImage(DRAWBOT_SurfaceRef, DRAWBOT_ImageRef image, const DRAWBOT_PointF32* origin, float alpha) {
    // An injected failure returns before anything is recorded, so drawn holds successful draws
    // alone.
    if (host().draw_image_error != kSPNoError) return host().draw_image_error;
    // A copy, so that the record outlives ReleaseObject and one image drawn twice gives two
    // entries.
    FakeHost::DrawnImage drawn = image->image;
    drawn.origin = *origin;
    drawn.alpha = alpha;
    host().drawn.push_back(std::move(drawn));
    return kSPNoError;
  }
  static SPErr PathMoveTo(DRAWBOT_PathRef, float, float) { return kDRAWBOT_UnsupportedError; }
  static SPErr PathLineTo(DRAWBOT_PathRef, float, float) { return kDRAWBOT_UnsupportedError; }
  static SPErr PathAddRect(DRAWBOT_PathRef, const DRAWBOT_RectF32*) { return kDRAWBOT_UnsupportedError; }
  static SPErr PathClose(DRAWBOT_PathRef) { return kDRAWBOT_UnsupportedError; }

  static PF_Err InfoDrawText3(const A_char* line1, const A_char* line2, const A_char* line3) {
    // A null line is kept as an empty one, since a std::string cannot be built from null.
    host().info_panel.push_back(
        {line1 != nullptr ? line1 : "", line2 != nullptr ? line2 : "", line3 != nullptr ? line3 : ""});
    return PF_Err_NONE;
  }

  static const std::map<std::pair<std::string, int32_t>, const void*>& Tables() {
    // Static, because callers are handed plain pointers to the tables. The functions are listed by
    // position and have to follow the order of the fields in each suite's struct.
    static const PF_ANSICallbacksSuite1 ansi{Sprintf};
    static const PF_HandleSuite2 handles{NewHandle, LockHandle, UnlockHandle, DisposeHandle, HandleSize};
    static const PF_EffectCustomUISuite1 custom_ui{GetDrawingReference};
    static const PF_AdvAppSuite2 info{InfoDrawText3};
    static const DRAWBOT_DrawbotSuite1 draw{GetSupplier, GetSurface};
    static const DRAWBOT_SupplierSuite1 supplier{NewImage, ReleaseObject};
    static const DRAWBOT_SurfaceSuite2 surface{DrawImage};
    static const DRAWBOT_PathSuite1 path{PathMoveTo, PathLineTo, PathAddRect, PathClose};
    static const std::map<std::pair<std::string, int32_t>, const void*> tables = {
        {{kPFANSISuite, kPFANSISuiteVersion1}, &ansi},
        {{kPFHandleSuite, kPFHandleSuiteVersion2}, &handles},
        {{kPFEffectCustomUISuite, kPFEffectCustomUISuiteVersion1}, &custom_ui},
        {{kPFAdvAppSuite, kPFAdvAppSuiteVersion2}, &info},
        {{kDRAWBOT_DrawSuite, kDRAWBOT_DrawSuite_Version1}, &draw},
        {{kDRAWBOT_SupplierSuite, kDRAWBOT_SupplierSuite_Version1}, &supplier},
        {{kDRAWBOT_SurfaceSuite, kDRAWBOT_SurfaceSuite_Version2}, &surface},
        {{kDRAWBOT_PathSuite, kDRAWBOT_PathSuite_Version1}, &path},
    };
    return tables;
  }

  static SPErr Acquire(const char* name, int32_t version, const void** suite) {
    const auto found = Tables().find({name, version});
    // A withheld name is refused in whatever version. A refusal leaves the output pointer and the
    // counter untouched.
    if (found == Tables().end() || host().withheld.count(name) != 0) return kSPSuiteNotFoundError;
    ++host().acquired;
    *suite = found->second;
    return kSPNoError;
  }
  static SPErr Release(const char*, int32_t) {
    // Names are not compared, so the count shows how many suites are still out, not which.
    --host().acquired;
    return kSPNoError;
  }
};

FakeHost::FakeHost(bool premiere) : context_(new PF_ContextOpaque()) {
  current_ = this;
  basic_ = {FakeSuites::Acquire, FakeSuites::Release};
  in_data.pica_basicP = &basic_;
  in_data.appl_id = premiere ? kAppId_PremierePro : kAppId_AfterEffects;
}

FakeHost::~FakeHost() {
  delete context_;
  current_ = nullptr;
}

PF_EventExtra FakeHost::Event(PF_EventType type, A_long left, A_long top) {
  PF_EventExtra event{};
  event.contextH = context_;
  event.e_type = type;
  event.effect_win.param_index = 1;
  event.effect_win.area = PF_EA_CONTROL;
  // A strip of 600 by 32: left 10 and top 5 give right 610 and bottom 37.
  event.effect_win.current_frame = PF_Rect{left, top, left + 600, top + 32};
  return event;
}
