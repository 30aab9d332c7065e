/*
 * Declares the effect's controls to the host and reads their values back for rendering. Both
 * directions run off one table: ParamsSetup turns each row into a host parameter, and the snapshot
 * functions use the row's member pointer to find the ShiftInfo field for a value. The After
 * Effects path checks controls out through getUIsigma, while Premiere Pro's render passes the
 * values it was given to StoreControlValue. Labels the host keeps pointers to live in a
 * process-wide list.
 */
#include "effect/Params.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "effect/HostMessages.h"
#include "effect/Version.h"
#include "foundation/LogSink.h"
#include "i18n/Myi18.h"
#include "probes/HostEnvironment.h"

namespace {

// Rows must stand in the order of ControlIndex, because the host numbers parameters in the order
// they are added. A slider row needs slider_field and a checkbox row checkbox_field, since
// StoreControlValue uses them without a null test.
constexpr ControlSpec kControls[] = {
    {kControlAbout, PF_Param_ARBITRARY_DATA, "关于", nullptr},
    {kControlRecognitionGroup, PF_Param_GROUP_START, "AI识别", nullptr},
    {kControlRecognitionType, PF_Param_POPUP, "目标识别类型", nullptr},
    {kControlShowMaskOnly, PF_Param_CHECKBOX, "仅显示蒙版", nullptr, &ShiftInfo::showMaskOnly},
    {kControlFlickerBlur, PF_Param_SLIDER, "减少闪烁模糊", &ShiftInfo::flickerBlur},
    {kControlReduceDetails, PF_Param_SLIDER, "减少细节", &ShiftInfo::reduceDetails},
    {kControlAddDetails, PF_Param_SLIDER, "增加细节", &ShiftInfo::addDetails},
    {kControlMaskInflation, PF_Param_SLIDER, "蒙版膨胀", &ShiftInfo::maskInflation},
    {kControlMaskShrink, PF_Param_SLIDER, "蒙版收缩", &ShiftInfo::maskShrink},
    {kControlMaskBlur, PF_Param_SLIDER, "蒙版模糊", &ShiftInfo::maskBlur},
    {kControlRecognitionGroupEnd, PF_Param_GROUP_END, nullptr, nullptr},
    {kControlMoreGroup, PF_Param_GROUP_START, "更多", nullptr},
    {kControlCheckForUpdates, PF_Param_BUTTON, "检查更新", nullptr},
    {kControlMorePlugins, PF_Param_BUTTON, "更多优秀插件", nullptr},
    {kControlMoreGroupEnd, PF_Param_GROUP_END, nullptr, nullptr},
    {kControlTemporalMemory, PF_Param_CHECKBOX, "时序记忆", nullptr, &ShiftInfo::temporalMemory},
    {kControlCleanEdgeColours, PF_Param_CHECKBOX, "清理边缘颜色", nullptr, &ShiftInfo::cleanEdgeColours},
};
// Index 0, the input layer, has no row: 17 rows for a count of 18.
static_assert(std::size(kControls) == kParamCount - 1);

constexpr A_short kStripWidth = 600;
constexpr A_short kStripHeight = 32;
constexpr A_short kStripArbitraryId = 1;
const auto kStripRefcon = reinterpret_cast<void*>(static_cast<uintptr_t>(0xDEADBEEFDEADBEEFull));

const char* const kRecognizerKeys[] = {"人", "人V2", "主体热感应"};
constexpr int kRecognizersFromDarwin = 21;

// Text in the host's encoding; the text itself (UTF-8) when the encoding cannot hold it.
std::unique_ptr<char, decltype(&std::free)> UiText(const std::string& text) {
  // Both results are released with free, so the fallback is a strdup copy and not a pointer into
  // `text`.
  char* converted = myi18->tr_ui(text);
  return {converted != nullptr ? converted : strdup(text.c_str()), &std::free};
}

// Host-encoded text that stays valid while the plug-in is loaded (labels the host keeps a
// pointer to). Equal texts share one buffer, so repeated parameter setups allocate nothing new.
const char* PersistentUiText(const std::string& text) {
  // Parameter setups may overlap, so the list is searched and extended under the lock; the
  // conversion is done before it is taken.
  static std::mutex mutex;
  static std::vector<std::unique_ptr<char, decltype(&std::free)>> texts;
  auto converted = UiText(text);
  const std::lock_guard lock(mutex);
  for (const auto& kept : texts) {
    if (std::strcmp(kept.get(), converted.get()) == 0) return kept.get();
  }
  // When the vector grows it moves the owning pointers, not the characters, so addresses handed
  // out earlier stay valid.
  texts.push_back(std::move(converted));
  return texts.back().get();
}

void SetName(PF_ParamDef& def, const std::string& text) {
  // The temporary from UiText lives until the end of the full expression, long enough for the
  // copy.
  CopyBoundedUTF8(def.name, sizeof def.name, UiText(text).get());
}

// Builds the popup's entries as one string, which the host splits at the bars. Systems below
// Darwin 21 get the first recogniser only; from 21 on there are three, in the order of the
// recognition numbers 0, 1 and 2.
std::string RecognizerEntries() {
  const int count = GET_MAC_OS_version() >= kRecognizersFromDarwin ? 3 : 1;
  std::string entries;
  for (int i = 0; i < count; ++i) {
    if (i > 0) entries += " | ";
    entries += myi18->tr(kRecognizerKeys[i]);
  }
  if (count == 3) LogSinkWrite(entries);
  return entries;
}

// One more than the number of bars: "a | b | c" has two and gives 3. Counting the finished text
// keeps num_choices in step with what the host will split, even if a translation contains a bar.
A_short CountEntries(const std::string& entries) {
  A_short count = 1;
  for (const char c : entries) count = static_cast<A_short>(count + (c == '|' ? 1 : 0));
  return count;
}

PF_ParamDef Define(const ControlSpec& control) {
  PF_ParamDef def{};
  def.param_type = control.type;
  // The host matches saved values to parameters by this id, so changing a control's index would
  // detach the values in existing projects.
  def.uu.id = control.index;
  if (control.key != nullptr) SetName(def, myi18->tr(control.key));

  switch (control.type) {
    case PF_Param_ARBITRARY_DATA: {
      // Replaces the plain name set above with one that also carries the version.
      SetName(def, myi18->tr(control.key) + " v: " + LocalVersionText());
      def.ui_width = kStripWidth;
      def.ui_height = kStripHeight;
      def.ui_flags = PF_PUI_CONTROL | PF_PUI_DONT_ERASE_CONTROL;
      def.u.arb_d.id = kStripArbitraryId;
      def.u.arb_d.refconPV = kStripRefcon;
      break;
    }
    case PF_Param_POPUP: {
      const std::string entries = RecognizerEntries();
      def.u.pd.namesptr = PersistentUiText(entries);
      def.u.pd.num_choices = CountEntries(entries);
      // Popup values start at 1, so this picks the first entry, recogniser 0 once one is
      // subtracted.
      def.u.pd.dephault = 1;
      def.u.pd.value = 1;
      break;
    }
    case PF_Param_CHECKBOX:
      def.u.bd.nameptr = "";
      break;
    case PF_Param_SLIDER:
      def.u.sd.valid_min = def.u.sd.slider_min = kSliderMin;
      def.u.sd.valid_max = def.u.sd.slider_max = kSliderMax;
      def.u.sd.value = def.u.sd.dephault = kSliderDefault;
      break;
    case PF_Param_GROUP_START:
      // Takes effect because GlobalSetup also sets PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG.
      if (control.index == kControlMoreGroup) def.flags = PF_ParamFlag_START_COLLAPSED;
      break;
    case PF_Param_BUTTON:
      // Supervision makes the host send PF_Cmd_USER_CHANGED_PARAM for the button; without it a
      // press would never reach UserChangedParam.
      def.flags = PF_ParamFlag_SUPERVISE;
      def.u.button_d.namesptr = PersistentUiText(myi18->tr(control.key));
      break;
    default:
      break;
  }
  return def;
}

PF_Err RegisterCustomUI(PF_InData* in_data) {
  PF_CustomUIInfo info{};
  info.events = PF_CustomEFlag_EFFECT;
  return in_data->inter.register_ui(in_data->effect_ref, &info);
}

}  // namespace

std::span<const ControlSpec> Controls() { return kControls; }

std::span<const ControlSpec> SnapshotControls() {
  // Filtered on the first call and shared from then on; initialising a function-local static is
  // thread-safe, so render threads may call this at the same time.
  static const std::vector<ControlSpec> snapshot = [] {
    std::vector<ControlSpec> controls;
    for (const ControlSpec& control : kControls) {
      // The popup is tested by type because its row has no member pointer; its value goes to
      // recognitionType directly.
      if (control.type == PF_Param_POPUP || control.slider_field != nullptr || control.checkbox_field != nullptr) {
        controls.push_back(control);
      }
    }
    return controls;
  }();
  return snapshot;
}

PF_ParamValue ControlValue(const PF_ParamDef& def) {
  switch (def.param_type) {
    case PF_Param_POPUP:
      return def.u.pd.value;
    case PF_Param_CHECKBOX:
      return def.u.bd.value;
    case PF_Param_SLIDER:
      return def.u.sd.value;
    default:
      // Groups, buttons and the strip hold no number a snapshot could use.
      return 0;
  }
}

void StoreControlValue(ShiftInfo& snapshot, const ControlSpec& control, PF_ParamValue value,
                       bool subtract_one_from_popup) {
  switch (control.type) {
    case PF_Param_POPUP:
      // With the subtraction, the host's choice 3 is stored as 2, the number RecogniserName knows
      // as saliency.
      snapshot.recognitionType = subtract_one_from_popup ? value - 1 : value;
      break;
    case PF_Param_CHECKBOX:
      snapshot.*control.checkbox_field = value != 0;
      break;
    case PF_Param_SLIDER:
      snapshot.*control.slider_field = value;
      break;
    default:
      break;
  }
}

PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* /*params*/[], PF_LayerDef* /*output*/) {
  PF_Err ui_result = PF_Err_NONE;
  for (const ControlSpec& control : kControls) {
    PF_ParamDef def = Define(control);
    // An index of -1 appends, so table order becomes host order. The first failure ends the setup,
    // before num_params is set.
    if (PF_Err err = in_data->inter.add_param(in_data->effect_ref, -1, &def); err != PF_Err_NONE) return err;
    // Custom UI events are registered right after the strip that uses them. A failure here does
    // not hold back the remaining controls; it is returned at the end.
    if (control.index == kControlAbout) ui_result = RegisterCustomUI(in_data);
  }
  out_data->num_params = kParamCount;
  return ui_result;
}

// Stops asking the host after the first error but goes on through the loop, storing from 0 for the
// controls left. The snapshot is therefore only meaningful when PF_Err_NONE is returned;
// SmartRender does not render otherwise.
PF_Err getUIsigma(ShiftInfo* snapshot, PF_InData* in_data) {
  const bool subtract_one = !IsPremierePro(in_data);
  PF_Err first_error = PF_Err_NONE;
  for (const ControlSpec& control : SnapshotControls()) {
    PF_ParamValue value = 0;
    if (first_error == PF_Err_NONE) {
      PF_ParamDef def{};
      first_error = in_data->inter.checkout_param(in_data->effect_ref, control.index, in_data->current_time,
                                                  in_data->time_step, in_data->time_scale, &def);
      if (first_error == PF_Err_NONE) {
        // The value is read before the check-in, as the definition belongs to the host again
        // afterwards.
        value = ControlValue(def);
        first_error = in_data->inter.checkin_param(in_data->effect_ref, &def);
      }
    }
    StoreControlValue(*snapshot, control, value, subtract_one);
  }
  return first_error;
}
