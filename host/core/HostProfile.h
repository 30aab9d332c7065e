// Which editor the host plays, and what it answers when an effect asks about it.
#pragma once

#include <string>

#include "ae/types.h"

enum class EditorKind { AfterEffects, PremierePro };

struct HostProfile {
  EditorKind kind = EditorKind::AfterEffects;
  // After Effects' interface language, as its language query answers (--lang).
  std::string language = "en_US";

  A_long applId() const;
  const char* hostName() const;
  const char* hostVersion() const;
  bool isPremiere() const { return kind == EditorKind::PremierePro; }
};

// "ae" or "premiere"; throws HostError for anything else.
EditorKind ParseEditorKind(const std::string& name);

// The profile this process plays; suites without an effect reference read it.
HostProfile& CurrentHostProfile();
