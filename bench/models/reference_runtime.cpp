/*
 * Runs a Node.js script as a child process and turns the JSON it prints into timings. The argument
 * list is built first, the child's standard output is collected through a pipe until it closes,
 * and only then are the exit status and the text examined. A failed pipe, spawn, exit or parse
 * gives an empty optional.
 */
#include "reference_runtime.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

extern char** environ;

std::optional<ReferenceTiming> timeReference(const std::vector<std::string>& arguments, int runs) {
  std::vector<std::string> args = {"node",      QM_TFJS_INFER, "--modules", QM_NODE_MODULES,
                                   "--backend", "wasm",        "--runs",    std::to_string(runs)};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers refer into args, which must not grow or change from here until the spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  if (pipe(out) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", 0, 0);
  pid_t pid;
  const int spawned = posix_spawnp(&pid, "node", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held this write end, read would never report end of file.
  close(out[1]);
  std::string text;
  char chunk[4096];
  for (ssize_t n; spawned == 0 && (n = read(out[0], chunk, sizeof chunk)) > 0;) text.append(chunk, std::size_t(n));
  close(out[0]);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded()) return std::nullopt;
  return ReferenceTiming{json.value("first_ms", 0.0), json.value("median_ms", 0.0), json.value("peak_rss_mb", 0.0)};
}
