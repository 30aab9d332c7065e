// A render stopped by a signal that ends a process (SIGINT, SIGTERM, SIGHUP, SIGPIPE, ...), even
// while the effect is busy with a frame, removes its temporary files and exits 128 + the signal's
// number; a signal ignored when it started (nohup) stays ignored. One killed outright leaves them
// behind, and the next render to the same output removes them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "render_support.h"
#include "video/TempNames.h"

using namespace render_test;
using qm::video::testing::ScratchDir;

namespace {

// Temporary files in `dir` of the frame or clip named `name`.
std::vector<std::string> TempFilesOf(const ScratchDir& dir, const std::string& name) {
  std::vector<std::string> found;
  for (const std::string& file : dir.files()) {
    const std::optional<qm::video::TempName> temp = qm::video::ParseTempName(file);
    if (temp && temp->stem == name) found.push_back(file);
  }
  return found;
}

// Waits until the render has a temporary file of `name`; false if it ended first.
bool WaitForTempFile(pid_t render, const ScratchDir& dir, const std::string& name) {
  while (TempFilesOf(dir, name).empty()) {
    if (waitpid(render, nullptr, WNOHANG) != 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A clip long enough that the matting network is still at work when the test stops it.
std::string LongClip(const ScratchDir& dir) {
  std::vector<qm::video::Frame> frames(40, ColourFrame(64, 48));
  WriteClip(dir / "in.mkv", frames);
  return dir / "in.mkv";
}

struct StopCase {
  const char* name;
  int signal;
  int exit;
  const char* output;
  const char* first_file;  // what the output's first frame is written as
};

const StopCase kStops[] = {
    {"interrupted_clip", SIGINT, 130, "out.mov", "out.mov"},
    {"terminated_clip", SIGTERM, 143, "out.mkv", "out.mkv"},
    {"interrupted_sequence", SIGINT, 130, "out_%03d.png", "out_000.png"},
    {"terminated_sequence", SIGTERM, 143, "out_%03d.png", "out_000.png"},
    {"hung_up", SIGHUP, 129, "out.mov", "out.mov"},
    {"quit", SIGQUIT, 131, "out_%03d.png", "out_000.png"},
    {"broken_pipe", SIGPIPE, 141, "out.mkv", "out.mkv"},
    {"alarm", SIGALRM, 142, "out.mov", "out.mov"},
    {"user_signal_1", SIGUSR1, 138, "out_%03d.png", "out_000.png"},
    {"user_signal_2", SIGUSR2, 140, "out.mkv", "out.mkv"},
};

class StoppedRender : public testing::TestWithParam<StopCase> {};

TEST_P(StoppedRender, RemovesItsTemporaryFilesAndExitsWithTheSignalsStatus) {
  const ScratchDir dir;
  const pid_t render = qm::video::testing::start_program(
      {QUILLMATTE_PROGRAM, "render", LongClip(dir), "-o", dir / GetParam().output, "--recognizer", "people"});
  ASSERT_GT(render, 0);
  ASSERT_TRUE(WaitForTempFile(render, dir, GetParam().first_file)) << "the render ended before it was stopped";
  ASSERT_EQ(kill(render, GetParam().signal), 0);
  int status = 0;
  ASSERT_EQ(waitpid(render, &status, 0), render);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), GetParam().exit);
  EXPECT_EQ(dir.files(), std::vector<std::string>{"in.mkv"});
}

INSTANTIATE_TEST_SUITE_P(Cases, StoppedRender, testing::ValuesIn(kStops),
                         [](const auto& instance) { return std::string(instance.param.name); });

// Its exit status, once it has ended.
int ExitStatusOf(pid_t program) {
  int status = 0;
  if (waitpid(program, &status, 0) != program) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

// Standard error into a pipe whose reader goes away mid-render (`2>&1 | head`): the next progress
// line raises SIGPIPE.
TEST(StoppedRender, ByTheReaderOfItsStandardErrorGoingAway) {
  const ScratchDir dir;
  int error_pipe[2];
  ASSERT_EQ(pipe2(error_pipe, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, error_pipe[1], STDERR_FILENO);
  std::vector<std::string> arguments = {QUILLMATTE_PROGRAM, "render",       LongClip(dir), "-o",
                                        dir / "out.mov",    "--recognizer", "people"};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t render = 0;
  ASSERT_EQ(posix_spawn(&render, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(error_pipe[1]);
  const bool started = WaitForTempFile(render, dir, "out.mov");
  close(error_pipe[0]);
  ASSERT_TRUE(started) << "the render ended before its reader went away";
  EXPECT_EQ(ExitStatusOf(render), 128 + SIGPIPE);
  EXPECT_EQ(dir.files(), std::vector<std::string>{"in.mkv"});
}

// Started with SIGHUP ignored (as nohup starts it), a render goes on when the terminal hangs up;
// SIGTERM still stops it.
TEST(StoppedRender, NotByASignalIgnoredWhenItStarted) {
  const ScratchDir dir;
  const pid_t render =
      qm::video::testing::start_program({"/bin/sh", "-c", "trap '' HUP; exec \"$0\" \"$@\"", QUILLMATTE_PROGRAM,
                                         "render", LongClip(dir), "-o", dir / "out.mov", "--recognizer", "people"});
  ASSERT_GT(render, 0);
  ASSERT_TRUE(WaitForTempFile(render, dir, "out.mov")) << "the render ended before it was stopped";
  ASSERT_EQ(kill(render, SIGHUP), 0);
  ASSERT_EQ(kill(render, SIGTERM), 0);
  EXPECT_EQ(ExitStatusOf(render), 128 + SIGTERM);
  EXPECT_EQ(dir.files(), std::vector<std::string>{"in.mkv"});
}

// The output, and what its first frame is written as.
class KilledRender : public testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(KilledRender, LeavesTemporaryFilesThatTheNextRenderRemoves) {
  const ScratchDir dir;
  const std::string input = LongClip(dir);
  const std::string output = dir / GetParam().first;
  const std::string first_file = GetParam().second;
  const pid_t render =
      qm::video::testing::start_program({QUILLMATTE_PROGRAM, "render", input, "-o", output, "--recognizer", "people"});
  ASSERT_GT(render, 0);
  ASSERT_TRUE(WaitForTempFile(render, dir, first_file)) << "the render ended before it was stopped";
  ASSERT_EQ(kill(render, SIGKILL), 0);
  ASSERT_EQ(waitpid(render, nullptr, 0), render);
  ASSERT_FALSE(TempFilesOf(dir, first_file).empty());

  const ProgramRun again = Quillmatte({"render", input, "-o", output, "--recognizer", "saliency", "--frames", "0-0"});
  ASSERT_EQ(again.exit_code, 0) << again.err;
  for (const std::string& file : dir.files()) EXPECT_FALSE(qm::video::ParseTempName(file)) << file;
}

INSTANTIATE_TEST_SUITE_P(Outputs, KilledRender,
                         testing::Values(std::pair{"out.mov", "out.mov"}, std::pair{"out_%03d.png", "out_000.png"}),
                         [](const auto& instance) {
                           return std::string(instance.param.first[4] == '%' ? "sequence" : "clip");
                         });

}  // namespace
