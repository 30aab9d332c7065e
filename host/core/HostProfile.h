// Which editor the host plays, and what it answers when an effect asks about it.
#pragma once

#include <string>

#include "ae/types.h"

namespace qm {

enum class EditorKind { kAfterEffects, kPremierePro };

struct HostProfile {
  EditorKind kind = EditorKind::kAfterEffects;
  // After Effects' interface language, as its language query answers (--lang).
  std::string language = "en_US";

  A_long ApplId() const;
  const char* HostName() const;
  const char* HostVersion() const;
  bool IsPremiere() const { return kind == EditorKind::kPremierePro; }
};

// "ae" or "premiere"; throws HostError for anything else.
EditorKind ParseEditorKind(const std::string& name);

// The profile this process plays; suites without an effect reference read it.
HostProfile& CurrentHostProfile();

}  // namespace qm
