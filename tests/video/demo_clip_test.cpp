// The README's demo clip, made from Debian's opencv-doc sample by scripts/demo_clip.sh.
#include <gtest/gtest.h>

#include "test_media.h"

namespace qm::video {
namespace {

// The script is found through the source folder, so the test does not depend on the directory it
// is run from.
int run_script(const std::string& output) {
  return testing::run_program({std::string(QM_SOURCE_DIR) + "/scripts/demo_clip.sh", output});
}

// 30 frames at 10 a second make the three seconds. The "demo" folder does not exist beforehand, so
// the script has to create it.
TEST(DemoClip, IsThreeSecondsOfThePedestrianSampleAndMadeOnce) {
  testing::ScratchDir dir;
  const std::string clip = dir / "demo/clip.mp4";
  ASSERT_EQ(run_script(clip), 0);
  const VideoInfo info = FrameSource(clip).info();
  EXPECT_EQ(info.width, 768);
  EXPECT_EQ(info.height, 576);
  EXPECT_EQ(info.frame_count, 30);
  EXPECT_EQ(info.frame_rate, (Rational{10, 1}));

  // An unchanged modification time shows that the second run kept the clip instead of making it
  // again.
  const auto written = std::filesystem::last_write_time(clip);
  ASSERT_EQ(run_script(clip), 0);
  EXPECT_EQ(std::filesystem::last_write_time(clip), written);
  EXPECT_EQ(testing::ScratchDir::list(dir.path() / "demo"), std::vector<std::string>{"clip.mp4"});
}

}  // namespace
}  // namespace qm::video
