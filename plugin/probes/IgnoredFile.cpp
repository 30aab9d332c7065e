#include "probes/IgnoredFile.h"

#include <mutex>
#include <set>

#include "foundation/LogSink.h"

void SayOnceThatFileIsIgnored(const std::string& path, const std::string& why) {
  // Never destroyed: a check on a worker thread may still read settings while the process exits.
  static auto* const mutex = new std::mutex();
  static auto* const said = new std::set<std::string>();
  {
    const std::lock_guard lock(*mutex);
    if (!said->insert(path).second) return;
  }
  LogSinkWrite("忽略设置文件: " + path + ": " + why + "\n");
}
