// The render job reads no further ahead than the frames it keeps in flight, however much faster
// the effect is than the input decodes: what it holds is bounded by its threads, not by the clip.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "render/RenderJob.h"
#include "render/WorldLayouts.h"
#include "render_support.h"
#include "test_media.h"

using namespace qm;

using namespace render_test;
using qm::video::testing::ScratchDir;

namespace {

TEST(ReadAhead, GoesNoFurtherThanTheFramesInFlight) {
  auto effect = OpenEffect(EditorKind::kAfterEffects);
  SetControls(*effect, Controls(2, false));
  EditorRenderer renderer(*effect, LayoutNamed("ae8").pixel_format);
  const ScratchDir dir;
  // A PNG sequence of noise, each frame read from its own file when its turn comes (noise, so that
  // the files are too large for probing the input to have read more than the first few).
  constexpr std::int64_t kFrames = 16;
  constexpr int kWidth = 640, kHeight = 360;
  qm::video::FrameSink sequence(dir / "in_%05d.png", {kWidth, kHeight, kFrames, {25, 1}, {1, 25}});
  std::mt19937 random(3);
  for (std::int64_t i = 0; i < kFrames; ++i) {
    qm::video::Frame frame;
    frame.Resize(kWidth, kHeight);
    for (std::uint16_t& sample : frame.rgba) sample = static_cast<std::uint16_t>((random() & 0xff) * 257);
    frame.index = frame.pts = i;
    frame.duration = 1;
    sequence.Write(frame);
  }
  sequence.Finish();

  for (const int threads : {1, 2}) {
    RenderJobOptions job;
    job.input = dir / "in_%05d.png";
    job.output = dir / ("out" + std::to_string(threads) + ".mkv");
    job.threads = threads;
    job.keep_going = true;
    // Once the first frame is written, a frame further on than the frames in flight is taken away:
    // the job must not have read it yet.
    const std::string later = dir / "in_00012.png";
    const std::filesystem::path kept = dir / "kept.png";
    bool first = true;
    const RenderProgress done = RunRenderJob(
        renderer, job,
        [&](const RenderProgress&) {
          if (!first) return;
          first = false;
          std::filesystem::rename(later, kept);
        },
        [] {});
    std::filesystem::rename(kept, later);
    // A sequence ends at its first missing file.
    EXPECT_EQ(done.done, 12) << threads << " threads";
    EXPECT_NE(done.warning.find("frames 12-15 "), std::string::npos) << threads << " threads: " << done.warning;
  }
}

}  // namespace
