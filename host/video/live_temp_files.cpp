/*
 * Keeps a list of temporary files and deletes those still on it when SIGINT or SIGTERM stops the
 * process. Each file operation runs under the same mutex as its list update, so the stop thread
 * never sees one without the other. That thread takes signals with sigwait, not in a handler, and
 * so may lock and allocate.
 */
#include "live_temp_files.h"

#include <signal.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <thread>

#include "video_io.h"

namespace qm::video {
namespace {

struct Registry {
  std::mutex mutex;
  std::set<std::string> paths;
};

// Never destroyed: the stop thread may use it while the process exits.
Registry& registry() {
  static Registry* const instance = new Registry;
  return *instance;
}

// _exit skips static destructors and exit handlers; the status is 128 plus the signal, so 130 for
// SIGINT.
[[noreturn]] void stop(int signal) {
  Registry& live = registry();
  live.mutex.lock();  // held until the end: no file is created or renamed any more
  for (const std::string& path : live.paths) ::unlink(path.c_str());
  const char* name = signal == SIGINT ? "SIGINT" : "SIGTERM";
  const std::string line = std::string("quillmatte: stopped by ") + name + "\n";
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
  ::_exit(128 + signal);
}

}  // namespace

void create_live_temp_file(const std::string& path, const std::function<void()>& create) {
  Registry& live = registry();
  const std::lock_guard lock(live.mutex);
  // If this throws, the path stays unlisted and a stop will not unlink it.
  create();
  live.paths.insert(path);
}

void reopen_live_temp_file(const std::string& path, const std::function<void()>& reopen) {
  Registry& live = registry();
  const std::lock_guard lock(live.mutex);
  reopen();
  live.paths.insert(path);
}

void settle_live_temp_file(const std::string& path, const std::function<void()>& settle) {
  Registry& live = registry();
  const std::lock_guard lock(live.mutex);
  // If this throws, the path stays listed and a stop still removes it.
  settle();
  live.paths.erase(path);
}

void remove_temp_files_on_stop() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Threads inherit this mask, so call this before starting others: one with the signals unblocked
  // could take them and die without cleanup.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread([signals] {
    int signal = 0;
    while (sigwait(&signals, &signal) != 0) {
    }
    stop(signal);
  }).detach();
}

}  // namespace qm::video
