// The effect instance's own data (the host's sequence data): the matting network's memory.
// The host's handle holds a marker and the instance's serial number; the memory itself lives in
// the plug-in, bound to that very handle. A copy of the handle (a duplicated effect, a project
// saved and opened again) therefore never reaches another instance's memory, and flattening
// keeps no state: the next frame starts cold.
#pragma once

#include <memory>

#include "ae/effect.h"
#include "engine/RecurrentState.h"

// PF_Cmd_SEQUENCE_SETUP: a new handle with new, empty memory.
PF_Err SequenceSetup(PF_InData* in_data, PF_OutData* out_data);
// PF_Cmd_SEQUENCE_RESETUP: the instance's own handle is kept; any other (flat or copied) is
// disposed of and replaced by a new one with new, empty memory.
PF_Err SequenceResetup(PF_InData* in_data, PF_OutData* out_data);
// PF_Cmd_SEQUENCE_FLATTEN: the memory is released and the handle replaced by a flat one.
PF_Err SequenceFlatten(PF_InData* in_data, PF_OutData* out_data);
// PF_Cmd_SEQUENCE_SETDOWN: the memory is released and the handle disposed of.
PF_Err SequenceSetdown(PF_InData* in_data, PF_OutData* out_data);

// The memory of the instance whose sequence data `in_data` carries; null when it has none (no
// sequence data, flat data, or a handle that is not the one the memory was made for).
std::shared_ptr<RecurrentState> InstanceMemory(PF_InData* in_data, PF_OutData* out_data);
