#include "frei0r/ConcurrentCalls.h"

#include <atomic>
#include <mutex>
#include <set>

namespace qm {

namespace {

struct Calls {
  std::mutex mutex;
  std::multiset<std::thread::id> inside;
  std::atomic<bool> concurrent{false};
};

// Never destroyed: a host thread may still be inside the module while the process exits.
Calls& TheCalls() {
  static auto* const calls = new Calls;
  return *calls;
}

}  // namespace

ModuleCall::ModuleCall() : thread_(std::this_thread::get_id()) {
  Calls& calls = TheCalls();
  const std::lock_guard lock(calls.mutex);
  if (calls.inside.size() > calls.inside.count(thread_)) calls.concurrent = true;
  calls.inside.insert(thread_);
}

ModuleCall::~ModuleCall() {
  Calls& calls = TheCalls();
  const std::lock_guard lock(calls.mutex);
  calls.inside.erase(calls.inside.find(thread_));
}

bool CalledConcurrently() { return TheCalls().concurrent; }

}  // namespace qm
