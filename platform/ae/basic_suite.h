// The host's suite broker: plug-ins acquire suite tables by name and version.
#pragma once

#include <cstdint>

using SPErr = int32_t;
inline constexpr SPErr kSPNoError = 0;
inline constexpr SPErr kSPSuiteNotFoundError = 0x53214e46;  // 'S!NF'

struct SPBasicSuite {
  SPErr (*AcquireSuite)(const char* name, int32_t version, const void** suite);
  SPErr (*ReleaseSuite)(const char* name, int32_t version);
};
