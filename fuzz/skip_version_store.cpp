// The skipped-version store as found on disk: read as at start-up, then rewritten when the user
// skips a version; whatever the file held, the rewritten store gives back the skipped version.
#include "support/Scratch.h"
#include "update/UpdateManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UpdateManager manager(1.1);
  manager.ini_path = Scratch().Write("Application Support/store", data, size).string();
  manager.read_skip_version();

  manager.latest_version = 2.5;
  manager.save_skip_version();
  manager.skip_version = 0;
  manager.read_skip_version();
  Expect(manager.skip_version == 2.5, "the rewritten store holds the skipped version");
  return 0;
}
