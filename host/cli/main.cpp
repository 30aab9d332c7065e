// quillmatte: a headless editor that loads the Quillmatte plug-in bundle and drives it.
#include <langinfo.h>
#include <clocale>
#include <cstring>

#include "cli/CommandLine.h"
#include "core/MemoryReuse.h"

namespace qm {

namespace {

// Editors run in a UTF-8 environment; the POSIX locale's ASCII cannot hold the effect's
// Chinese texts, so it is replaced by C.UTF-8.
void UseLocale() {
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "ANSI_X3.4-1968") == 0) std::setlocale(LC_ALL, "C.UTF-8");
}

}  // namespace

}  // namespace qm

using namespace qm;

int main(int argc, char** argv) {
  UseLocale();
  KeepFreedBuffersForReuse();
  return CommandLine().Run(argc, argv);
}
