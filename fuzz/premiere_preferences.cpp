// Premiere Pro's preference file, from which global setup takes the interface language.
#include <cstdlib>

#include "probes/HostEnvironment.h"
#include "support/Scratch.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("HOME", Scratch().path().c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Scratch().Write("Library/Preferences/com.Adobe.Premiere Pro.24.plist", data, size);
  GET_PR_Localization();
  return 0;
}
