// The effect's versions: the packed version reported to the host and the local version the
// update checker compares and the panel shows.
#pragma once

#include <string>

#include "ae/effect.h"

inline constexpr A_long kMajorVersion = 1;
inline constexpr A_long kMinorVersion = 1;
inline constexpr A_long kBugVersion = 0;
inline constexpr A_long kBuildVersion = 1;
inline constexpr A_long kEffectVersion =
    PF_VERSION(kMajorVersion, kMinorVersion, kBugVersion, PF_Stage_DEVELOP, kBuildVersion);
static_assert(kEffectVersion == 0x00088001);

inline constexpr double kLocalVersion = 1.1;

// The local version with two decimals ("1.10").
std::string LocalVersionText();
