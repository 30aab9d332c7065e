#include <cstdarg>
#include <cstdio>

#include "ae/suites.h"
#include "core/SuiteRegistry.h"
#include "suites/HostSuites.h"

namespace qm {

namespace {

// The suite's sprintf is unbounded by contract: callers size their buffers.
A_long Sprintf(A_char* buffer, const A_char* format, ...) {
  va_list args;
  va_start(args, format);
  const int written = std::vsprintf(buffer, format, args);
  va_end(args);
  return written;
}

const PF_ANSICallbacksSuite1 kANSISuite{Sprintf};

}  // namespace

void RegisterANSISuite() { SuiteRegistry::Instance().Add(kPFANSISuite, kPFANSISuiteVersion1, &kANSISuite); }

}  // namespace qm
