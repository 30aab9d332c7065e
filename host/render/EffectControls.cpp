/*
 * Links the rows of the control table to the effect's parameters and sets or reads values through
 * that link. Both public functions find a control with ParamOf, so a control counts as declared
 * only when its ID and its type both match.
 */
#include "render/EffectControls.h"

#include <optional>

#include "core/HostError.h"

namespace qm {

namespace {

PF_ParamType ParamType(ControlKind kind) {
  switch (kind) {
    case ControlKind::kRecognizer:
      return PF_Param_POPUP;
    case ControlKind::kSwitch:
      return PF_Param_CHECKBOX;
    case ControlKind::kSlider:
      return PF_Param_SLIDER;
  }
  return PF_Param_RESERVED;
}

// Where the effect declared the control; none when it did not.
std::optional<PF_ParamIndex> ParamOf(const EffectInstance& effect, const Control& control) {
  const auto& params = effect.params();
  // Parameter 0 is passed over: it is the input layer, not a control.
  for (std::size_t index = 1; index < params.size(); ++index) {
    if (params[index].uu.id != control.effect_id) continue;
    // A matching ID with another type ends the search, and the control is treated as not declared.
    if (params[index].param_type != ParamType(control.kind)) break;
    return static_cast<PF_ParamIndex>(index);
  }
  return std::nullopt;
}

// The value as the effect holds it: its popup entries count from 1.
PF_ParamValue EffectValue(const Control& control, int value) {
  // Recogniser 0 becomes popup entry 1; switches and sliders keep their value.
  return control.kind == ControlKind::kRecognizer ? value + 1 : value;
}

}  // namespace

void SetControls(EffectInstance& effect, const ControlValues& values) {
  const ControlValues applicable = values.Applicable();
  for (std::size_t row = 0; row < kControlCount; ++row) {
    const Control& control = kControlTable[row];
    const std::optional<PF_ParamIndex> param = ParamOf(effect, control);
    if (!param) {
      // A switch at its minimum is off, so an effect without it already behaves as asked.
      if (control.kind == ControlKind::kSwitch && applicable.row(row) == control.min) continue;
      throw HostError("the effect does not declare the expected controls", ExitStatus::kEffect);
    }
    const PF_ParamValue value = EffectValue(control, applicable.row(row));
    if (effect.ParamValue(*param) != value) effect.SetParamValue(*param, value);
  }
}

bool RemembersFrames(const EffectInstance& effect) {
  const std::optional<PF_ParamIndex> memory = ParamOf(effect, kControlTable[ControlRow(kTemporalMemoryControl)]);
  // An effect that does not declare the memory control counts as keeping no state.
  return memory && effect.ParamValue(*memory) != 0;
}

}  // namespace qm
