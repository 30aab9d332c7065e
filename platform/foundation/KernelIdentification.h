// The kernel identification as the platform layer reports it. The framework stand-ins provide
// those of Darwin 21 (macOS 12), so the release is Darwin's, not the host kernel's; the
// environment variable QUILLMATTE_DARWIN_RELEASE (for example "20.6.0") overrides it.
#pragma once

#include <sys/utsname.h>

inline constexpr const char* kPlatformDarwinRelease = "21.6.0";

// Fills `name` like uname(2); returns 0, or -1 when the identification cannot be read.
int PlatformUname(struct utsname* name);
