/*
 * Runs the desktop's opener as a child process and polls it until it exits or patience runs out.
 * Spawn yields a pid or -1; from then on the child has to be reaped, either by the polling loop
 * or, after a timeout, by a detached thread.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "appkit/NSWorkspace.h"

extern char** environ;

namespace {

constexpr const char* kOpener = "xdg-open";
constexpr auto kPollInterval = std::chrono::milliseconds(20);

pid_t Spawn(const std::string& address) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::string program = kOpener;
  std::string argument = address;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = -1;
  const int result = posix_spawnp(&pid, kOpener, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return result == 0 ? pid : -1;
}

}  // namespace

bool NSWorkspaceOpenWithDesktop(const std::string& address, std::chrono::milliseconds patience) {
  const pid_t pid = Spawn(address);
  if (pid < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // With WNOHANG a result of 0 means still running, and EINTR only means a signal arrived, so
    // both keep polling.
    if (done < 0 && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kPollInterval);
  }
  // Without this wait the finished child would stay a zombie; pid is captured by value because the
  // thread outlives the call.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return false;
}
