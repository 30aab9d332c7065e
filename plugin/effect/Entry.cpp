// The effect's two entry points: registration and the command dispatcher.
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "actions/Actions.h"
#include "ae/entry.h"
#include "effect/Handlers.h"
#include "effect/Params.h"
#include "effect/Registration.h"
#include "effect/SequenceData.h"
#include "foundation/LogSink.h"
#include "panel/PanelEvents.h"
#include "probes/HostEnvironment.h"

namespace {

// Adds the line break here, since LogSinkWrite is handed the text as it stands.
void Log(const char* line) { LogSinkWrite(std::string(line) + "\n"); }

// The command decides what `extra` points to, and the casts below are unchecked, so a case must
// use the type the host sends with that command. Handlers may throw: nothing is caught here, and
// EffectMain turns exceptions into host codes.
PF_Err Dispatch(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                void* extra) {
  switch (cmd) {
    case PF_Cmd_ABOUT:
      return About(in_data, out_data, params, output);
    case PF_Cmd_GLOBAL_SETUP:
      return GlobalSetup(in_data, out_data, params, output);
    case PF_Cmd_GLOBAL_SETDOWN:
      return GlobalSetdown();
    case PF_Cmd_PARAMS_SETUP:
      return ParamsSetup(in_data, out_data, params, output);
    case PF_Cmd_SEQUENCE_SETUP:
      return SequenceSetup(in_data, out_data);
    case PF_Cmd_SEQUENCE_RESETUP:
      return SequenceResetup(in_data, out_data);
    case PF_Cmd_SEQUENCE_FLATTEN:
      return SequenceFlatten(in_data, out_data);
    case PF_Cmd_SEQUENCE_SETDOWN:
      return SequenceSetdown(in_data, out_data);
    case PF_Cmd_EVENT:
      return HandleEvent(in_data, out_data, params, output, static_cast<PF_EventExtra*>(extra));
    case PF_Cmd_USER_CHANGED_PARAM:
      return UserChangedParam(in_data, out_data, params, static_cast<const PF_UserChangedParamExtra*>(extra));
    case PF_Cmd_COMPLETELY_GENERAL:
      Log("运行RespondtoAEGP");
      // `extra` goes on untyped; RespondtoAEGP reads it as a C string.
      return RespondtoAEGP(in_data, out_data, params, output, extra);
    case PF_Cmd_RENDER:
      Log("运行PF_Cmd_RENDER");
      return Render(in_data, out_data, params, output);
    case PF_Cmd_SMART_PRE_RENDER:
      return PreRender(in_data, out_data, static_cast<PF_PreRenderExtra*>(extra));
    case PF_Cmd_SMART_RENDER:
      return SmartRender(in_data, out_data, static_cast<PF_SmartRenderExtra*>(extra));
    case PF_Cmd_SMART_RENDER_GPU:
      Log("GPU渲染");
      return SmartRender_GPU(in_data, out_data, static_cast<PF_SmartRenderExtra*>(extra), true);
    case PF_Cmd_GPU_DEVICE_SETUP:
      Log("运行PF_Cmd_GPU_DEVICE_SETUP");
      return GPUDeviceSetup(in_data, out_data, static_cast<PF_GPUDeviceSetupExtra*>(extra));
    case PF_Cmd_GPU_DEVICE_SETDOWN:
      Log("运行PF_Cmd_GPU_DEVICE_SETDOWN");
      return GPUDeviceSetdown(in_data, out_data, static_cast<PF_GPUDeviceSetdownExtra*>(extra));
    default:
      // Commands without a handler count as success, so the host carries on when it sends one the
      // effect has no use for.
      return PF_Err_NONE;
  }
}

}  // namespace

// Registers the effect with the host before any command is sent. kEffectMainName tells the host
// which exported symbol takes the commands, so EffectMain needs C linkage and default visibility:
// a mangled or hidden name could not be looked up.
extern "C" __attribute__((visibility("default"))) PF_Err PluginDataEntryFunction(
    PF_PluginDataPtr inPtr, PF_PluginDataCB inPluginDataCallBackPtr, SPBasicSuite* /*inSPBasicSuitePtr*/,
    const char* inHostName, const char* /*inHostVersion*/) {
  try {
    const char* name = kDisplayName;
    // The null test must come first, because a string_view cannot be built from a null pointer.
    // Short-circuiting also means Premiere Pro's language is only asked for when Premiere Pro is
    // the host.
    if (inHostName != nullptr && std::string_view(inHostName) == kPremiereProHostName &&
        GET_PR_Localization() == "zh_CN") {
      name = kDisplayNameChinese;
    }
    // Just the display name varies with the language. The match name is the same in both cases, as
    // hosts use it to find the effect again in saved projects.
    return inPluginDataCallBackPtr(inPtr, name, kMatchName, kCategory, kEffectMainName, PF_Kind_Effect,
                                   kEffectAPIMajorVersion, kEffectAPIMinorVersion, kReservedInfo);
  } catch (const std::bad_alloc&) {
    return PF_Err_OUT_OF_MEMORY;
  } catch (...) {
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
}

extern "C" __attribute__((visibility("default"))) PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data,
                                                                    PF_OutData* out_data, PF_ParamDef* params[],
                                                                    PF_LayerDef* output, void* extra) {
  // No exception may reach the host: a thrown host error code is the result, anything else
  // becomes the nearest host error.
  try {
    return Dispatch(cmd, in_data, out_data, params, output, extra);
  } catch (PF_Err thrown) {
    // Lets code deep below a handler give up with a host code without passing it through each
    // return value in between.
    return thrown;
  } catch (const std::bad_alloc&) {
    return PF_Err_OUT_OF_MEMORY;
  } catch (...) {
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
}
