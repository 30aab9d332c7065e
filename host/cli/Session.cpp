#include "cli/Session.h"

#include <cstdio>

#include "core/HostError.h"
#include "core/HostProfile.h"
#include "foundation/TextEncoding.h"
#include "suites/HostSuites.h"

namespace {

std::string Hex(A_long value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

void Check(PF_Err err, const char* what) {
  if (err != PF_Err_NONE) throw HostError(std::string(what) + " failed with error " + std::to_string(err));
}

}  // namespace

Session::Session(const Args& args) : output_(args.value("--log")) {
  HostProfile& profile = CurrentHostProfile();
  profile.kind = ParseEditorKind(args.value("--host").value_or("ae"));
  const auto language = args.value("--lang");
  if (language && profile.isPremiere()) {
    throw HostError("--lang sets After Effects' language; Premiere Pro's is read from "
                    "$HOME/Library/Preferences/com.Adobe.Premiere Pro.<version>.plist");
  }
  profile.language = language.value_or("en_US");
  RegisterHostSuites();

  bundle_ = LoadedBundle::Load(args.value("--plugin").value_or(DefaultBundlePath()));
  effect_ = std::make_unique<EffectInstance>(profile, bundle_->entries(), bundle_->path());
  Check(effect_->Register(), "registration");
  Check(effect_->GlobalSetup(), "global setup");
  Check(effect_->ParamsSetup(), "parameter setup");
  Check(effect_->SequenceSetup(), "sequence setup");

  const auto& resource = bundle_->propertyResource();
  if (!resource) {
    warnings_.push_back("the bundle has no readable property resource");
  } else if (!profile.isPremiere() && (resource->out_flags != effect_->outData().out_flags ||
                                       resource->out_flags2 != effect_->outData().out_flags2)) {
    warnings_.push_back("flags of global setup (" + Hex(effect_->outData().out_flags) + ", " +
                        Hex(effect_->outData().out_flags2) + ") disagree with the property resource (" +
                        Hex(resource->out_flags) + ", " + Hex(resource->out_flags2) + ")");
  }
}

std::string HostTextToUTF8(const char* text) {
  if (text == nullptr) return {};
  std::string utf8;
  return ConvertToUTF8(text, GetApplicationTextEncoding(), utf8) ? utf8 : std::string(text);
}
