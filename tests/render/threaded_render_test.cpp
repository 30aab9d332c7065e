// Several frames in flight at once through the real bundle (the effect declares threaded
// rendering): the frames come out in order and equal to a one-thread render, with the model's
// temporal memory too. Also run under ThreadSanitizer.
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <ostream>

#include "core/Handles.h"
#include "render/RenderJob.h"
#include "render/WorldLayouts.h"
#include "render_support.h"

using namespace qm;

using namespace render_test;
using qm::video::Frame;
using qm::video::testing::ScratchDir;

namespace {

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer cannot follow how oneTBB's workers synchronise (the library is not
// instrumented), so under it each parallel loop of the plug-in runs on the thread that starts
// it. The render threads still render at once.
const tbb::global_control one_thread_per_loop(tbb::global_control::max_allowed_parallelism, 1);
#endif

struct ThreadCase {
  const char* name;
  EditorKind editor;
  const char* layout;
  int recognizer;
  bool temporal_memory;
};

// Test names show the case by its name.
void PrintTo(const ThreadCase& c, std::ostream* os) { *os << c.name; }

constexpr A_long kMaskBlur = 10;  // the ID of the effect's mask blur slider

class ThreadedRender : public testing::TestWithParam<ThreadCase> {};

TEST_P(ThreadedRender, TwoThreadsRenderWhatOneRenders) {
  auto effect = OpenEffect(GetParam().editor);
  ControlValues controls = Controls(GetParam().recognizer, false);
  controls[kMaskBlur] = 2;
  controls[kTemporalMemoryControl] = GetParam().temporal_memory ? 1 : 0;
  SetControls(*effect, controls);
  EditorRenderer renderer(*effect, LayoutNamed(GetParam().layout).pixel_format);
  const ScratchDir dir;
  const std::size_t handles = LiveHandleCount();
  std::vector<std::vector<Frame>> results;
  for (const int threads : {1, 2}) {
    RenderJobOptions job;
    job.input = DataFile("render/street.mp4");
    job.output = dir / ("threads" + std::to_string(threads) + ".mkv");
    job.frames = qm::video::FrameRange{1, 6};
    job.threads = threads;
    std::int64_t last_done = 0;
    const RenderProgress done = RunRenderJob(
        renderer, job, [&](const RenderProgress& progress) { EXPECT_EQ(progress.done, ++last_done); }, [] {});
    EXPECT_EQ(done.done, 6);
    results.push_back(qm::video::testing::read_all(job.output));
  }
  EXPECT_EQ(LiveHandleCount(), handles);
  ASSERT_EQ(results[0].size(), 6u);
  ASSERT_EQ(results[1].size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(results[1][i].pts, results[0][i].pts) << "frame " << i;
    EXPECT_TRUE(results[1][i].rgba == results[0][i].rgba) << "frame " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Editors, ThreadedRender,
                         testing::Values(ThreadCase{"after_effects", EditorKind::kAfterEffects, "ae16", 2, false},
                                         ThreadCase{"premiere", EditorKind::kPremierePro, "vuya32", 2, false},
                                         // The model with its memory: the frames reach it in order.
                                         ThreadCase{"temporal_memory", EditorKind::kAfterEffects, "ae8", 0, true}),
                         [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
