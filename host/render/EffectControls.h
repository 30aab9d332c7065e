// The control table's values set on an effect: each control found among the parameters the effect
// declared by the ID it gave it. Setting a value is all it takes; the renderers read the effect's
// current values.
#pragma once

#include "core/Controls.h"
#include "core/EffectInstance.h"

namespace qm {

// Sets on `effect` the values of `values` it applies (ControlValues::Applicable) that differ from
// the effect's current ones. A switch the effect does not declare is left out while it is off; one
// asked for, any other control it lacks, or one declared with another type, is a HostError
// (ExitStatus::kEffect).
void SetControls(EffectInstance& effect, const ControlValues& values);

// Whether the effect keeps state from frame to frame with its current values (temporal memory):
// it then needs the frames in order.
bool RemembersFrames(const EffectInstance& effect);

}  // namespace qm
