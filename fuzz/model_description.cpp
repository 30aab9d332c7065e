// The description of a compiled-model folder. A description that cannot be used is a
// DescriptionError naming the file; nothing else may come out of reading it.
#include "coreml/src/CompiledModelFolder.h"
#include "support/Scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Scratch().Write("model.mlmodelc/description.json", data, size);
  try {
    const auto folder = coreml_detail::readCompiledModelFolder((Scratch().path() / "model.mlmodelc").string());
    Expect(!folder.description.outputDescriptionsByName.empty(), "a model has outputs");
  } catch (const coreml_detail::DescriptionError&) {
  }
  return 0;
}
