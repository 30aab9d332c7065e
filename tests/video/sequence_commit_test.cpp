// A PNG sequence written frame by frame keeps the frames it finished when stopped; otherwise
// nothing appears until the whole sequence is.
#include <gtest/gtest.h>

#include <filesystem>

#include "test_media.h"
#include "video/VideoIO.h"

namespace qm::video {
namespace {

TEST(PngSequence, CommitsEachFrameOnlyWhenAsked) {
  for (const bool each : {false, true}) {
    SCOPED_TRACE(each ? "each frame" : "at the end");
    const testing::ScratchDir dir;
    {
      FrameSink sink(dir / "f_%02d.png", VideoInfo{16, 12, 3, {10, 1}, {1, 10}}, SinkOptions{8, each});
      for (std::int64_t index = 0; index < 2; ++index) {
        Frame frame = testing::pattern_frame(16, 12, index);
        frame.index = index;
        frame.pts = index;
        frame.duration = 1;
        sink.Write(frame);
      }
      EXPECT_EQ(std::filesystem::exists(dir / "f_01.png"), each);
    }  // stopped before finish()
    const std::vector<std::string> kept =
        each ? std::vector<std::string>{"f_00.png", "f_01.png"} : std::vector<std::string>{};
    EXPECT_EQ(dir.files(), kept);
  }
}

}  // namespace
}  // namespace qm::video
