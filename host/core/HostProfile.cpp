#include "core/HostProfile.h"

#include "ae/effect.h"
#include "core/HostError.h"

A_long HostProfile::applId() const { return isPremiere() ? kAppId_PremierePro : kAppId_AfterEffects; }

const char* HostProfile::hostName() const { return isPremiere() ? "Premiere Pro" : "After Effects"; }

const char* HostProfile::hostVersion() const { return "24.0"; }

EditorKind ParseEditorKind(const std::string& name) {
  if (name == "ae") return EditorKind::AfterEffects;
  if (name == "premiere") return EditorKind::PremierePro;
  throw HostError("unknown host '" + name + "' (expected ae or premiere)", ExitStatus::kUsage);
}

HostProfile& CurrentHostProfile() {
  static HostProfile profile;
  return profile;
}
