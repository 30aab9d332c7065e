// One effect as an editor holds it: its registration, the records of every command, the
// controls it declared and their current values.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ae/entry.h"
#include "ae/pixel_formats.h"
#include "core/Bundle.h"
#include "core/HostProfile.h"

namespace qm {

struct Registration {
  std::string display_name;
  std::string match_name;
  std::string category;
  std::string entry_point;
  A_long kind = 0;
  A_long api_major = 0;
  A_long api_minor = 0;
  A_long reserved_info = 0;
};

// Throws HostError with ExitStatus::kEffect when an effect command ended in `err`: `context`,
// then the message the effect asked the host to show (return_msg with
// PF_OutFlag_DISPLAY_ERROR_MESSAGE), on one line, or else `command` and the error code.
void ThrowIfEffectFailed(PF_Err err, const PF_OutData& out, const std::string& context, const std::string& command);

class EffectInstance {
 public:
  EffectInstance(const HostProfile& profile, EffectEntries entries, std::string bundle_path);
  EffectInstance(const EffectInstance&) = delete;
  EffectInstance& operator=(const EffectInstance&) = delete;
  // Sets the sequence data down when it is still set up: the effect is removed.
  ~EffectInstance();

  // Registration through PluginDataEntryFunction; the result is the callback's.
  PF_Err Register();
  PF_Err GlobalSetup();
  PF_Err ParamsSetup();
  // The effect's own data of this instance, as an editor manages it once the effect is applied
  // (after parameter setup): set up now, set down when the instance goes.
  PF_Err SequenceSetup();
  // A second instance of the effect with this one's controls and a copy of its sequence data,
  // which the effect then sets up again (PF_Cmd_SEQUENCE_RESETUP): an editor duplicating the effect.
  std::unique_ptr<EffectInstance> Duplicate(PF_Err& err) const;
  // The About text the effect writes into the message field.
  PF_Err About(std::string& text);
  // Any command, with the host's records prepared as for the others. The effect's out data go
  // to `out` when given (render threads each pass their own), otherwise to out_data(); `params`
  // replaces the current values (render threads pass their own array); `time` is the frame's.
  // After a sequence command the instance's sequence data is what the effect left in the out
  // data (the effect disposes of a handle it replaces); after SEQUENCE_SETDOWN there is none.
  PF_Err Command(PF_Cmd cmd, PF_LayerDef* output = nullptr, void* extra = nullptr, PF_ParamDef** params = nullptr,
                 PF_OutData* out = nullptr, A_long time = 0);

  const Registration& registration() const { return registration_; }
  const PF_OutData& out_data() const { return out_data_; }
  PF_InData& in_data() { return in_data_; }
  // Controls as declared, index 0 being the input layer.
  const std::vector<PF_ParamDef>& params() const { return params_; }
  std::vector<PF_ParamDef>& params() { return params_; }
  const std::optional<PF_CustomUIInfo>& custom_ui() const { return custom_ui_; }
  const std::vector<PrPixelFormat>& pixel_formats() const { return pixel_formats_; }
  const EffectEntries& entries() const { return entries_; }
  const std::string& bundle_path() const { return bundle_path_; }
  PF_Handle sequence_data() const { return sequence_data_; }
  const HostProfile& profile() const { return profile_; }

  // Sets a control's current value (popup 1-based, checkbox 0/1, slider value).
  void SetParamValue(PF_ParamIndex index, PF_ParamValue value);
  // A control's current value, as SetParamValue sets it.
  PF_ParamValue ParamValue(PF_ParamIndex index) const;

  static EffectInstance* FromRef(PF_ProgPtr effect_ref);

  // Host side of the pixel-format suite.
  void ClearPixelFormats() { pixel_formats_.clear(); }
  void AddPixelFormat(PrPixelFormat format) { pixel_formats_.push_back(format); }

 private:
  static PF_Err RegistrationCallback(PF_PluginDataPtr inPtr, const A_char* name, const A_char* matchName,
                                     const A_char* category, const A_char* entryPointName, A_long kind,
                                     A_long apiVersionMajor, A_long apiVersionMinor, A_long reservedInfo);
  static PF_Err CheckoutParam(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time, A_long time_step,
                              A_u_long time_scale, PF_ParamDef* param);
  static PF_Err CheckinParam(PF_ProgPtr effect_ref, PF_ParamDef* param);
  static PF_Err AddParam(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def);
  // The user's cancel: a signal has asked the process to stop.
  static PF_Err Abort(PF_ProgPtr effect_ref);
  static PF_Err RegisterUI(PF_ProgPtr effect_ref, PF_CustomUIInfo* info);
  static PF_Err GetPlatformData(PF_ProgPtr effect_ref, PF_PlatDataID which, void* data);

  HostProfile profile_;
  EffectEntries entries_;
  std::string bundle_path_;
  Registration registration_;
  PF_UtilCallbacks utils_{};
  PF_InData in_data_{};
  PF_OutData out_data_{};
  std::vector<PF_ParamDef> params_;
  std::optional<PF_CustomUIInfo> custom_ui_;
  std::vector<PrPixelFormat> pixel_formats_;
  PF_Handle sequence_data_ = nullptr;
};

}  // namespace qm
