/*
 * Starts from the host's own uname result and replaces just the system name and the release,
 * leaving the other fields as the host reports them.
 */
#include "foundation/KernelIdentification.h"

#include <cstdlib>
#include <cstring>

namespace {

void CopyField(char* field, std::size_t size, const char* text) {
  // strncpy adds no terminator when the text fills the space, so the last byte is set by hand.
  std::strncpy(field, text, size - 1);
  field[size - 1] = '\0';
}

}  // namespace

int PlatformUname(struct utsname* name) {
  if (name == nullptr || uname(name) != 0) return -1;
  const char* release = std::getenv("QUILLMATTE_DARWIN_RELEASE");
  CopyField(name->sysname, sizeof name->sysname, "Darwin");
  CopyField(name->release, sizeof name->release, release != nullptr ? release : kPlatformDarwinRelease);
  return 0;
}
