// The update page's answer as the maker's site sends it.
#include "support/Scratch.h"
#include "update/UpdateAnswer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadUpdateAnswer(Text(data, size), "the fuzzed answer");
  return 0;
}
