// The README's demo clip, made from Debian's opencv-doc sample by scripts/demo_clip.sh.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "test_media.h"

extern char** environ;

namespace qm::video {
namespace {

int run_script(const std::string& output) {
  std::string script = std::string(QM_SOURCE_DIR) + "/scripts/demo_clip.sh";
  std::string target = output;
  char* argv[] = {script.data(), target.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DemoClip, IsThreeSecondsOfThePedestrianSampleAndMadeOnce) {
  testing::ScratchDir dir;
  const std::string clip = dir / "demo/clip.mp4";
  ASSERT_EQ(run_script(clip), 0);
  const VideoInfo info = FrameSource(clip).info();
  EXPECT_EQ(info.width, 768);
  EXPECT_EQ(info.height, 576);
  EXPECT_EQ(info.frame_count, 30);
  EXPECT_EQ(info.frame_rate, (Rational{10, 1}));

  const auto written = std::filesystem::last_write_time(clip);
  ASSERT_EQ(run_script(clip), 0);
  EXPECT_EQ(std::filesystem::last_write_time(clip), written);
  EXPECT_EQ(testing::ScratchDir::list(dir.path() / "demo"), std::vector<std::string>{"clip.mp4"});
}

}  // namespace
}  // namespace qm::video
