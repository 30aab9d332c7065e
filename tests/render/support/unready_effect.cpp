// An effect that registers and then fails its global setup, as one that cannot start does: the
// executable of a test bundle, so that a host can be seen to end with the effect's status.
#include "ae/entry.h"

extern "C" __attribute__((visibility("default"))) PF_Err PluginDataEntryFunction(PF_PluginDataPtr in,
                                                                                 PF_PluginDataCB callback,
                                                                                 SPBasicSuite* /*basic*/,
                                                                                 const char* /*host_name*/,
                                                                                 const char* /*host_version*/) {
  return callback(in, "Unready", "Unready", "Tests", "EffectMain", PF_Kind_Effect, 13, 28, 0);
}

extern "C" __attribute__((visibility("default"))) PF_Err EffectMain(PF_Cmd cmd, PF_InData* /*in_data*/,
                                                                    PF_OutData* /*out_data*/, PF_ParamDef* /*params*/[],
                                                                    PF_LayerDef* /*output*/, void* /*extra*/) {
  return cmd == PF_Cmd_GLOBAL_SETUP ? PF_Err_OUT_OF_MEMORY : PF_Err_NONE;
}
