#include "LiveTempFiles.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "VideoIO.h"

namespace qm::video {
namespace {

struct Registry {
  std::mutex mutex;
  std::set<std::string> paths;
};

// Never destroyed: the stop thread may use it while the process exits.
Registry& LiveRegistry() {
  static Registry* const instance = new Registry;
  return *instance;
}

[[noreturn]] void Stop(int signal) {
  Registry& live = LiveRegistry();
  live.mutex.lock();  // held until the end: no file is created or renamed any more
  for (const std::string& path : live.paths) ::unlink(path.c_str());
  const char* abbreviation = sigabbrev_np(signal);
  const std::string name =
      abbreviation != nullptr ? std::string("SIG") + abbreviation : "signal " + std::to_string(signal);
  const std::string line = "quillmatte: stopped by " + name + "\n";
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
  ::_exit(128 + signal);
}

// The first stopping signal received, 0 before.
std::atomic<int> received_stop{0};

// The signals that end a process by default and can be waited for (not the faults a thread causes
// itself, such as SIGSEGV), while they still do: one ignored when the process started (as under
// nohup) stays ignored, and one a profiler or sanitizer has taken stays its.
sigset_t StoppingSignals() {
  std::vector<int> candidates = {SIGHUP,  SIGINT,  SIGQUIT,   SIGPIPE, SIGALRM, SIGTERM,   SIGUSR1, SIGUSR2,
                                 SIGPOLL, SIGPROF, SIGVTALRM, SIGXCPU, SIGXFSZ, SIGSTKFLT, SIGPWR};
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) candidates.push_back(signal);
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : candidates) {
    struct sigaction action {};
    if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_DFL) sigaddset(&signals, signal);
  }
  return signals;
}

// SIGPIPE and SIGXFSZ are raised for the thread whose write failed, where a blocked signal would
// wait for ever; they stay unblocked there and are handed on to the stop thread.
constexpr int kRaisedByWrites[] = {SIGPIPE, SIGXFSZ};
pthread_t stop_thread;

void HandOn(int signal) {
  const int saved = errno;
  pthread_kill(stop_thread, signal);
  errno = saved;
}

}  // namespace

void CreateLiveTempFile(const std::string& path, const std::function<void()>& create) {
  Registry& live = LiveRegistry();
  const std::lock_guard lock(live.mutex);
  create();
  live.paths.insert(path);
}

void ReopenLiveTempFile(const std::string& path, const std::function<void()>& reopen) {
  Registry& live = LiveRegistry();
  const std::lock_guard lock(live.mutex);
  reopen();
  live.paths.insert(path);
}

void SettleLiveTempFile(const std::string& path, const std::function<void()>& settle) {
  Registry& live = LiveRegistry();
  const std::lock_guard lock(live.mutex);
  settle();
  live.paths.erase(path);
}

int StopSignal() { return received_stop.load(); }

void EndIfStopping() {
  if (const int signal = StopSignal(); signal != 0) Stop(signal);
}

void RemoveTempFilesOnStop(std::chrono::milliseconds grace) {
  const sigset_t signals = StoppingSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread waiter([signals, grace] {
    int signal = 0;
    while (sigwait(&signals, &signal) != 0) {
    }
    received_stop.store(signal);
    if (grace.count() > 0) {
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(grace);
      const timespec wait{static_cast<time_t>(seconds.count()),
                          static_cast<long>(std::chrono::nanoseconds(grace - seconds).count())};
      sigtimedwait(&signals, nullptr, &wait);  // a second signal, or the work not unwinding in time
    }
    Stop(signal);
  });
  stop_thread = waiter.native_handle();
  waiter.detach();
  sigset_t raised_by_writes;
  sigemptyset(&raised_by_writes);
  for (const int signal : kRaisedByWrites) {
    if (sigismember(&signals, signal) != 1) continue;
    struct sigaction action {};
    action.sa_handler = HandOn;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigaddset(&raised_by_writes, signal);
  }
  pthread_sigmask(SIG_UNBLOCK, &raised_by_writes, nullptr);
}

}  // namespace qm::video
