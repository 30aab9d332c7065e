/*
 * Plays the editor's side of the effect interface for one instance of an effect. Calls go out
 * through Command, which builds the input record and the parameter list, and the effect calls back
 * into the static functions, which find the instance again from effect_ref. Registration,
 * parameter setup and UI registration fill the members through these callbacks, so they must run
 * before anything that reads them. The sequence data is a handle that only the sequence commands
 * replace, and the destructor gives it back to the effect.
 */
#include "core/EffectInstance.h"

#include <algorithm>
#include <cstring>

#include "core/Handles.h"
#include "core/HostError.h"
#include "core/SuiteRegistry.h"
#include "foundation/TextEncoding.h"
#include "video/VideoIO.h"

namespace qm {

namespace {

constexpr A_long kHostAPIMajor = 13;
constexpr A_long kHostAPIMinor = 25;
constexpr A_u_long kTimeScale = 25;

std::string Text(const A_char* text) { return text != nullptr ? text : ""; }

// The message the effect asked the host to show, as one line; empty when it asked for none.
std::string ShownMessage(const PF_OutData& out) {
  // Without this flag return_msg is ignored, even if it holds text.
  if ((out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE) == 0) return {};
  // The length is bounded by the array, as the effect may fill it without a terminator.
  std::string line(out.return_msg, strnlen(out.return_msg, sizeof out.return_msg));
  // Line breaks and other control characters become spaces. The cast keeps UTF-8 bytes, negative
  // where char is signed, from counting as below 0x20.
  std::replace_if(
      line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, ' ');
  // "No model\r\n" ends as "No model". For a line of spaces only, find_last_not_of gives npos,
  // npos + 1 is 0 and the whole line goes.
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

// Where a control of `def`'s type keeps its value; none for a type without one.
template <typename ParamDef>
auto* ValueOf(ParamDef& def) {
  // The return type follows ParamDef: a const definition gives a pointer to const, so reading and
  // writing share this switch. The default needs its cast because all returns must deduce the same
  // type.
  switch (def.param_type) {
    case PF_Param_POPUP:
      return &def.u.pd.value;
    case PF_Param_CHECKBOX:
      return &def.u.bd.value;
    case PF_Param_SLIDER:
      return &def.u.sd.value;
    case PF_Param_BUTTON:
      return &def.u.button_d.value;
    default:
      return static_cast<decltype(&def.u.pd.value)>(nullptr);
  }
}

}  // namespace

// The effect's own message wins over the number. Without one the line reads like "clip.mov: render
// failed with error 4".
void ThrowIfEffectFailed(PF_Err err, const PF_OutData& out, const std::string& context, const std::string& command) {
  if (err == PF_Err_NONE) return;
  const std::string shown = ShownMessage(out);
  throw HostError(context + ": " + (shown.empty() ? command + " failed with error " + std::to_string(err) : shown),
                  ExitStatus::kEffect);
}

// in_data_ keeps the addresses of this object and of utils_, so the object must stay where it was
// built.
EffectInstance::EffectInstance(const HostProfile& profile, EffectEntries entries, std::string bundle_path)
    : profile_(profile), entries_(entries), bundle_path_(std::move(bundle_path)) {
  utils_.get_platform_data = GetPlatformData;
  in_data_.inter = {CheckoutParam, CheckinParam, AddParam, Abort, RegisterUI};
  in_data_.utils = &utils_;
  in_data_.effect_ref = reinterpret_cast<PF_ProgPtr>(this);
  in_data_.version_major = kHostAPIMajor;
  in_data_.version_minor = kHostAPIMinor;
  in_data_.appl_id = profile_.ApplId();
  in_data_.time_step = 1;
  in_data_.time_scale = kTimeScale;
  in_data_.pica_basicP = SuiteRegistry::Instance().BasicSuite();

  // Index 0 is the input layer, which the effect does not add itself; the parameters it adds start
  // at 1.
  PF_ParamDef layer{};
  layer.param_type = PF_Param_LAYER;
  params_.push_back(layer);
}

EffectInstance::~EffectInstance() {
  // Without sequence data there is nothing for the effect to free, so an instance that never had a
  // sequence setup sends no command.
  if (sequence_data_ != nullptr) Command(PF_Cmd_SEQUENCE_SETDOWN);
}

EffectInstance* EffectInstance::FromRef(PF_ProgPtr effect_ref) { return reinterpret_cast<EffectInstance*>(effect_ref); }

PF_Err EffectInstance::Register() {
  // The instance goes along as the plug-in data pointer, from which RegistrationCallback recovers
  // it.
  return entries_.registration(reinterpret_cast<PF_PluginDataPtr>(this), RegistrationCallback,
                               SuiteRegistry::Instance().BasicSuite(), profile_.HostName(), profile_.HostVersion());
}

PF_Err EffectInstance::GlobalSetup() { return Command(PF_Cmd_GLOBAL_SETUP); }

PF_Err EffectInstance::ParamsSetup() { return Command(PF_Cmd_PARAMS_SETUP); }

PF_Err EffectInstance::SequenceSetup() { return Command(PF_Cmd_SEQUENCE_SETUP); }

// The copy takes over what registration and setup produced instead of running them again. It
// returns null only when memory for the sequence data runs out; if the effect refuses the resetup,
// the copy is still returned, with the error in err.
std::unique_ptr<EffectInstance> EffectInstance::Duplicate(PF_Err& err) const {
  auto copy = std::make_unique<EffectInstance>(profile_, entries_, bundle_path_);
  copy->registration_ = registration_;
  copy->out_data_ = out_data_;
  // The copied record must not carry the original's handle, or two instances would hold the same
  // data.
  copy->out_data_.sequence_data = nullptr;
  copy->params_ = params_;
  copy->custom_ui_ = custom_ui_;
  copy->pixel_formats_ = pixel_formats_;
  if (sequence_data_ != nullptr) {
    const std::size_t size = HandleSize(sequence_data_);
    copy->sequence_data_ = NewHandle(size);
    if (copy->sequence_data_ == nullptr) {
      err = PF_Err_OUT_OF_MEMORY;
      return nullptr;
    }
    // Both handles are locked while their bytes are copied, and unlocked before the effect sees
    // the copy.
    std::memcpy(LockHandle(copy->sequence_data_), LockHandle(sequence_data_), size);
    UnlockHandle(copy->sequence_data_);
    UnlockHandle(sequence_data_);
  }
  // Sent even without sequence data, in which case the effect gets a null handle.
  err = copy->Command(PF_Cmd_SEQUENCE_RESETUP);
  return copy;
}

PF_Err EffectInstance::About(std::string& text) {
  // Cleared first, so a message from an earlier command is not taken for the about text.
  out_data_.return_msg[0] = '\0';
  const PF_Err err = Command(PF_Cmd_ABOUT);
  text = Text(out_data_.return_msg);
  return err;
}

// Null params stands for the instance's own values, and null out for its own out_data_. Calls that
// run at once need an out each, as out_data_ is shared.
PF_Err EffectInstance::Command(PF_Cmd cmd, PF_LayerDef* output, void* extra, PF_ParamDef** params, PF_OutData* out,
                               A_long time) {
  std::vector<PF_ParamDef*> current;
  if (params == nullptr) {
    // The effect takes an array of pointers; current owns it and lasts until the call returns.
    for (PF_ParamDef& param : params_) current.push_back(&param);
    params = current.data();
  }
  PF_InData in_data = in_data_;  // each call its own record, as render threads run at once
  // Counted from params_ even when the caller passes its own array, which must therefore have as
  // many entries.
  in_data.num_params = static_cast<A_long>(params_.size());
  in_data.current_time = time;
  in_data.sequence_data = sequence_data_;
  PF_OutData* out_data = out != nullptr ? out : &out_data_;
  const bool sequence = cmd == PF_Cmd_SEQUENCE_SETUP || cmd == PF_Cmd_SEQUENCE_RESETUP ||
                        cmd == PF_Cmd_SEQUENCE_FLATTEN || cmd == PF_Cmd_SEQUENCE_SETDOWN;
  // The effect finds the present handle in both records; if it leaves the output one alone, the
  // same handle is kept below.
  if (sequence) out_data->sequence_data = sequence_data_;
  const PF_Err err = entries_.main(cmd, &in_data, out_data, params, output, extra);
  // Setup and resetup may put a new handle here and flatten may replace it. After setdown the
  // handle is forgotten, so the destructor does not send a second one. Other commands, such as a
  // render, leave the member untouched.
  if (sequence) sequence_data_ = cmd == PF_Cmd_SEQUENCE_SETDOWN ? nullptr : out_data->sequence_data;
  return err;
}

void EffectInstance::SetParamValue(PF_ParamIndex index, PF_ParamValue value) {
  // at() throws std::out_of_range for a bad index, and a negative one becomes huge in the cast. A
  // type without a value, such as the layer, is passed over.
  if (PF_ParamValue* held = ValueOf(params_.at(static_cast<std::size_t>(index)))) *held = value;
}

PF_ParamValue EffectInstance::ParamValue(PF_ParamIndex index) const {
  const PF_ParamValue* held = ValueOf(params_.at(static_cast<std::size_t>(index)));
  // A parameter without a value reads as 0.
  return held != nullptr ? *held : 0;
}

PF_Err EffectInstance::RegistrationCallback(PF_PluginDataPtr inPtr, const A_char* name, const A_char* matchName,
                                            const A_char* category, const A_char* entryPointName, A_long kind,
                                            A_long apiVersionMajor, A_long apiVersionMinor, A_long reservedInfo) {
  auto* self = reinterpret_cast<EffectInstance*>(inPtr);
  // Null strings are stored as empty ones.
  self->registration_ = {Text(name), Text(matchName), Text(category),  Text(entryPointName),
                         kind,       apiVersionMajor, apiVersionMinor, reservedInfo};
  return PF_Err_NONE;
}

// The times asked for are ignored: a parameter has the same value throughout the clip.
PF_Err EffectInstance::CheckoutParam(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long, A_long, A_u_long,
                                     PF_ParamDef* param) {
  const EffectInstance* self = FromRef(effect_ref);
  if (self == nullptr || param == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  // The sign is tested before the cast, which would turn -1 into a very large index.
  if (index < 0 || static_cast<std::size_t>(index) >= self->params_.size()) return PF_Err_INVALID_INDEX;
  *param = self->params_[static_cast<std::size_t>(index)];
  return PF_Err_NONE;
}

PF_Err EffectInstance::CheckinParam(PF_ProgPtr effect_ref, PF_ParamDef* param) {
  // Checkout handed out a plain copy, so there is nothing to release.
  return FromRef(effect_ref) != nullptr && param != nullptr ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
}

PF_Err EffectInstance::AddParam(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def) {
  EffectInstance* self = FromRef(effect_ref);
  if (self == nullptr || def == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  // -1 appends; any other index must be the next free one. While only the layer is held, 1 is
  // accepted and 2 refused.
  if (index != -1 && static_cast<std::size_t>(index) != self->params_.size()) return PF_Err_INVALID_INDEX;
  PF_ParamDef added = *def;
  // The name is cut to fit its array, so later readers find a terminator.
  added.name[sizeof added.name - 1] = '\0';
  self->params_.push_back(added);
  return PF_Err_NONE;
}

// The effect polls this during long work; a stop signal that has arrived makes it cancel.
PF_Err EffectInstance::Abort(PF_ProgPtr) { return video::StopSignal() != 0 ? PF_Interrupt_CANCEL : PF_Err_NONE; }

PF_Err EffectInstance::RegisterUI(PF_ProgPtr effect_ref, PF_CustomUIInfo* info) {
  EffectInstance* self = FromRef(effect_ref);
  if (self == nullptr || info == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  // A second registration replaces the first.
  self->custom_ui_ = *info;
  return PF_Err_NONE;
}

PF_Err EffectInstance::GetPlatformData(PF_ProgPtr effect_ref, PF_PlatDataID which, void* data) {
  const EffectInstance* self = FromRef(effect_ref);
  if (self == nullptr || data == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  // The bundle's path is the one item provided; other requests get an error and data stays
  // untouched.
  if (which != PF_PlatData_RES_FILE_PATH_W) return PF_Err_BAD_CALLBACK_PARAM;
  std::string utf16;
  if (!ConvertFromUTF8(self->bundle_path_, CFStringEncoding{"UTF-16LE"}, utf16)) return PF_Err_BAD_CALLBACK_PARAM;
  auto* out = static_cast<A_UTF16Char*>(data);
  // The size is in bytes, so "/a" has 4 bytes and 2 units, with the terminator at index 2. A
  // longer path is cut to leave room for the terminator; data must have space for
  // kPF_PlatDataPathUnits units.
  const std::size_t units = std::min(utf16.size() / sizeof(A_UTF16Char), kPF_PlatDataPathUnits - 1);
  std::memcpy(out, utf16.data(), units * sizeof(A_UTF16Char));
  out[units] = 0;
  return PF_Err_NONE;
}

}  // namespace qm
