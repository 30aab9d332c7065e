// The command dispatcher on its own: Entry.cpp linked with recording handlers, so that each
// command's route, its log line and the order of the two can be seen.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "actions/Actions.h"
#include "ae/entry.h"
#include "effect/Handlers.h"
#include "effect/Params.h"
#include "panel/PanelEvents.h"
#include "probes/HostEnvironment.h"

// C linkage leaves the parameter types out of the symbol name, so the linker can't notice a
// mismatch. This declaration must be kept equal to the entry's definition by hand.
extern "C" PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                             PF_LayerDef* output, void* extra);

namespace {

// Each handler writes its name to standard output, where the dispatcher's log lines go, and
// answers a code of its own.
PF_Err Reached(const std::string& name, PF_Err answer) {
  // The marker is flushed at once, so it is in the captured text when the handler returns and
  // keeps its place relative to log lines already written.
  std::cout << "<" << name << ">\n" << std::flush;
  return answer;
}

}  // namespace

// These definitions satisfy the dispatcher's references at link time, so their names and parameter
// lists must follow the handler headers. They stay outside the unnamed namespace because internal
// linkage would hide them from the dispatcher's object file. None of them reads its arguments.
PF_Err About(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*) { return Reached("About", 100); }
PF_Err GlobalSetup(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*) { return Reached("GlobalSetup", 101); }
PF_Err GlobalSetdown() { return Reached("GlobalSetdown", 102); }
PF_Err ParamsSetup(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*) { return Reached("ParamsSetup", 104); }
PF_Err Render(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*) { return Reached("Render", 111); }
PF_Err UserChangedParam(PF_InData*, PF_OutData*, PF_ParamDef*[], const PF_UserChangedParamExtra*) {
  return Reached("UserChangedParam", 113);
}
PF_Err HandleEvent(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*, PF_EventExtra*) {
  return Reached("HandleEvent", 115);
}
PF_Err RespondtoAEGP(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*, void*) {
  return Reached("RespondtoAEGP", 117);
}
PF_Err SequenceSetup(PF_InData*, PF_OutData*) { return Reached("SequenceSetup", 105); }
PF_Err SequenceResetup(PF_InData*, PF_OutData*) { return Reached("SequenceResetup", 106); }
PF_Err SequenceFlatten(PF_InData*, PF_OutData*) { return Reached("SequenceFlatten", 107); }
PF_Err SequenceSetdown(PF_InData*, PF_OutData*) { return Reached("SequenceSetdown", 108); }
PF_Err PreRender(PF_InData*, PF_OutData*, PF_PreRenderExtra*) { return Reached("PreRender", 123); }
PF_Err SmartRender(PF_InData*, PF_OutData*, PF_SmartRenderExtra*) { return Reached("SmartRender", 124); }
// The flag becomes part of the marker, so a route that reached this handler with false would print
// "SmartRender_GPU(CPU)" and fail the text comparison even though the answer is 131 both times.
PF_Err SmartRender_GPU(PF_InData*, PF_OutData*, PF_SmartRenderExtra*, bool gpu) {
  return Reached(gpu ? "SmartRender_GPU(GPU)" : "SmartRender_GPU(CPU)", 131);
}
PF_Err GPUDeviceSetup(PF_InData*, PF_OutData*, PF_GPUDeviceSetupExtra*) { return Reached("GPUDeviceSetup", 132); }
PF_Err GPUDeviceSetdown(PF_InData*, PF_OutData*, PF_GPUDeviceSetdownExtra*) { return Reached("GPUDeviceSetdown", 133); }
// It prints no marker, so a call to it would not show up in the captured text.
std::string GET_PR_Localization() { return {}; }

namespace {

// One row of the routing table. Since every handler answers its own code, the result alone already
// tells which one ran, and the text adds whether a line came before it.
struct Route {
  PF_Cmd cmd;
  const char* said;  // everything on standard output: the log line, if any, then the handler
  PF_Err result;
};

TEST(DispatchLog, EachCommandLogsItsLineBeforeItsHandler) {
  // For PF_Cmd_RENDER the whole output has to be the log line, then "<Render>", with 111 as the
  // answer. Rows without a log line demand that nothing but the marker is printed. The last two
  // rows, one of them an unknown command number, expect silence and PF_Err_NONE.
  const Route routes[] = {
      {PF_Cmd_ABOUT, "<About>\n", 100},
      {PF_Cmd_GLOBAL_SETUP, "<GlobalSetup>\n", 101},
      {PF_Cmd_GLOBAL_SETDOWN, "<GlobalSetdown>\n", 102},
      {PF_Cmd_PARAMS_SETUP, "<ParamsSetup>\n", 104},
      {PF_Cmd_RENDER, "运行PF_Cmd_RENDER\n<Render>\n", 111},
      {PF_Cmd_USER_CHANGED_PARAM, "<UserChangedParam>\n", 113},
      {PF_Cmd_EVENT, "<HandleEvent>\n", 115},
      {PF_Cmd_COMPLETELY_GENERAL, "运行RespondtoAEGP\n<RespondtoAEGP>\n", 117},
      {PF_Cmd_SMART_PRE_RENDER, "<PreRender>\n", 123},
      {PF_Cmd_SMART_RENDER, "<SmartRender>\n", 124},
      {PF_Cmd_SMART_RENDER_GPU, "GPU渲染\n<SmartRender_GPU(GPU)>\n", 131},
      {PF_Cmd_GPU_DEVICE_SETUP, "运行PF_Cmd_GPU_DEVICE_SETUP\n<GPUDeviceSetup>\n", 132},
      {PF_Cmd_GPU_DEVICE_SETDOWN, "运行PF_Cmd_GPU_DEVICE_SETDOWN\n<GPUDeviceSetdown>\n", 133},
      {PF_Cmd_SEQUENCE_SETUP, "<SequenceSetup>\n", 105},
      {PF_Cmd_SEQUENCE_RESETUP, "<SequenceResetup>\n", 106},
      {PF_Cmd_SEQUENCE_FLATTEN, "<SequenceFlatten>\n", 107},
      {PF_Cmd_SEQUENCE_SETDOWN, "<SequenceSetdown>\n", 108},
      {PF_Cmd_FRAME_SETUP, "", PF_Err_NONE},
      {PF_Cmd(999), "", PF_Err_NONE},
  };
  for (const Route& route : routes) {
    // The capture is restarted for each row, so the comparison sees the output of one command only
    // and an extra line can't hide in the next row.
    testing::internal::CaptureStdout();
    // All pointers are null because the recording handlers use none of them; the dispatcher must
    // therefore get as far as the handler without reading through them.
    const PF_Err result = EffectMain(route.cmd, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), route.said) << "command " << route.cmd;
    EXPECT_EQ(result, route.result) << "command " << route.cmd;
  }
}

}  // namespace
