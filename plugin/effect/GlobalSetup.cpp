/*
 * Prepares what all instances of the effect share: capability flags, the CPU engine, the panel
 * images, the interface language and the update check. GlobalSetup may run more than once in a
 * process, so shared objects are made only while their global pointer is null, and the language is
 * looked up on the first run only. GlobalSetdown frees just the engine; the images, the language
 * and the update manager stay for a later setup.
 */
#include <atomic>
#include <sstream>
#include <string>

#include "ae/suites.h"
#include "effect/Handlers.h"
#include "effect/SuiteScope.h"
#include "effect/Version.h"
#include "engine/My_Keying_Vision.h"
#include "foundation/LogSink.h"
#include "i18n/Myi18.h"
#include "panel/MyUIImage.h"
#include "probes/HostEnvironment.h"
#include "update/UpdateCheck.h"
#include "update/UpdateManager.h"

namespace {

constexpr PF_OutFlags kOutFlags = PF_OutFlag_PIX_INDEPENDENT | PF_OutFlag_CUSTOM_UI | PF_OutFlag_DEEP_COLOR_AWARE;
constexpr PF_OutFlags2 kOutFlags2 = PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG | PF_OutFlag2_SUPPORTS_SMART_RENDER |
                                    PF_OutFlag2_FLOAT_COLOR_AWARE | PF_OutFlag2_SUPPORTS_THREADED_RENDERING |
                                    PF_OutFlag2_MUTABLE_RENDER_SEQUENCE_DATA_SLOWER;
// After Effects compares these flags with those in the plug-in's PiPL resource, so a changed flag
// must be changed there too; the assertions stop the build until the number is updated. Here 0x400
// (pixel independent), 0x8000 (custom UI) and 0x02000000 (deep colour) add up to 0x02008400.
static_assert(kOutFlags == 0x02008400);
static_assert(kOutFlags2 == 0x18001408);

// Premiere Pro's pixel formats, most preferred first.
constexpr PrPixelFormat kPremierePixelFormats[] = {PrPixelFormat_VUYA_4444_32f, PrPixelFormat_BGRA_4444_32f,
                                                   PrPixelFormat_VUYA_4444_8u, PrPixelFormat_BGRA_4444_8u};

constexpr const char* kDefaultLanguage = "en_US";

// Never reset, not even by GlobalSetdown, so the first-run block in GlobalSetup runs once per
// process.
std::atomic<bool> first_global_setup_done{false};

// Must run after GlobalSetup has assigned the base flags: it ORs two more into them, and a later
// assignment would wipe those out.
void DeclarePremierePixelFormats(PF_InData* in_data, PF_OutData* out_data) {
  const SuiteScope<PF_PixelFormatSuite1> formats(in_data, out_data, kPFPixelFormatSuite, kPFPixelFormatSuiteVersion1);
  // Clearing first leaves the host with exactly the formats of the table, in the table's order of
  // preference.
  formats->ClearSupportedPixelFormats(in_data->effect_ref);
  for (const PrPixelFormat format : kPremierePixelFormats) {
    formats->AddSupportedPixelFormat(in_data->effect_ref, format);
  }
  out_data->out_flags |= PF_OutFlag_USE_OUTPUT_EXTENT;
  out_data->out_flags2 |= PF_OutFlag2_PRESERVES_FULLY_OPAQUE_PIXELS;
}

// Asks After Effects for its interface language; the text the host wrote (empty if none) is
// the language in any case.
PF_Err AskAfterEffectsLanguage(PF_InData* in_data, PF_OutData* out_data, std::string& language) {
  const SuiteScope<PF_HandleSuite2> handles(in_data, out_data, kPFHandleSuite, kPFHandleSuiteVersion2);
  const SuiteScope<PF_AppSuite7> app(in_data, out_data, kPFAppSuite, kPFAppSuiteVersion7);
  const PF_Handle handle = handles->host_new_handle(kPF_AppLanguageLength);
  auto* buffer = static_cast<A_char*>(handle != nullptr ? handles->host_lock_handle(handle) : nullptr);
  if (buffer == nullptr) {
    if (handle != nullptr) handles->host_dispose_handle(handle);
    return PF_Err_OUT_OF_MEMORY;
  }
  const PF_Err err = app->PF_AppGetLanguage(buffer);
  // The copy is made before the handle is unlocked and disposed of, as the buffer is gone
  // afterwards. strnlen keeps the read inside the buffer even if no terminator was written.
  language.assign(buffer, strnlen(buffer, kPF_AppLanguageLength));
  handles->host_unlock_handle(handle);
  handles->host_dispose_handle(handle);
  return err;
}

}  // namespace

PF_Err GlobalSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* /*params*/[], PF_LayerDef* /*output*/) {
  PF_Err err = PF_Err_NONE;
  const bool premiere = IsPremierePro(in_data);

  out_data->my_version = kEffectVersion;
  out_data->out_flags = kOutFlags;
  out_data->out_flags2 = kOutFlags2;
  if (premiere) DeclarePremierePixelFormats(in_data, out_data);

  const std::string resources = GetResourcesPath(in_data);
  // Null on the first setup and again after GlobalSetdown; otherwise the existing engine is kept.
  if (my_Filter == nullptr) my_Filter = new My_Keying_Vision(resources);
  if (MYUIimage == nullptr) MYUIimage = new MyUIImage(resources);

  std::string language = kDefaultLanguage;
  // exchange returns the previous value, so of several callers only the first sees false and
  // enters.
  if (!first_global_setup_done.exchange(true)) {
    if (premiere) {
      // An empty answer keeps the default, en_US.
      if (std::string found = GET_PR_Localization(); !found.empty()) language = found;
    } else {
      err = AskAfterEffectsLanguage(in_data, out_data, language);
    }
    myi18->language = language;
    std::ostringstream line;
    line << "Quillmatte AEPR当前插件版本" << kEffectVersion << "  " << kLocalVersion << '\n';
    LogSinkWrite(line.str());
    if (MyUpdateManager_obj == nullptr) MyUpdateManager_obj = new UpdateManager(kLocalVersion);
  }
  // release() hands the image over to the global pointer, which keeps it for later setups.
  if (logo_img == nullptr && MYUIimage != nullptr) logo_img = MYUIimage->get_logoimage(language).release();
  // Runs on each setup, also when the language query failed; that error is still returned below.
  ScheduleUpdateCheck(UpdateCheckDelay(premiere));
  return err;
}

PF_Err GlobalSetdown() {
  delete my_Filter;
  // With the pointer null, RenderFrame and Render leave the engine alone.
  my_Filter = nullptr;
  return PF_Err_NONE;
}
