/*
 * Derives the host's id and name from the editor kind, with one version for both editors, and
 * keeps the process-wide profile, built on first use and handed out by mutable reference.
 */
#include "core/HostProfile.h"

#include "ae/effect.h"
#include "core/HostError.h"

namespace qm {

A_long HostProfile::ApplId() const { return IsPremiere() ? kAppId_PremierePro : kAppId_AfterEffects; }

const char* HostProfile::HostName() const { return IsPremiere() ? "Premiere Pro" : "After Effects"; }

const char* HostProfile::HostVersion() const { return "24.0"; }

// The match is exact, case included: "AE" is refused.
EditorKind ParseEditorKind(const std::string& name) {
  if (name == "ae") return EditorKind::kAfterEffects;
  if (name == "premiere") return EditorKind::kPremierePro;
  throw HostError("unknown host '" + name + "' (expected ae or premiere)", ExitStatus::kUsage);
}

HostProfile& CurrentHostProfile() {
  static HostProfile profile;
  return profile;
}

}  // namespace qm
