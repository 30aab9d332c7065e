// What the effect learns about its surroundings: which host runs it, where its resources are,
// the host's interface language and the operating system's version.
#pragma once

#include <string>

#include "ae/effect.h"

// The bundle identifier, used to find the bundle inside Premiere Pro.
extern const std::string MAC_APP_Identifier;

// True when the host is Premiere Pro (application id 'PrMr'); every other host is After Effects.
bool IsPremierePro(const PF_InData* in_data);

// The bundle's resources folder as UTF-8 text ending in "/Contents/Resources/".
std::string GetResourcesPath(PF_InData* in_data);

// Premiere Pro's interface language from its preference files, or empty text.
std::string GET_PR_Localization();

// The Darwin kernel's major version (21 on macOS 12), or 0 when it cannot be read.
int GET_MAC_OS_version();
