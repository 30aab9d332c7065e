// Several render threads calling `test` at once on one engine give the same frames as one
// thread: the model behind its lock (also when it is loaded and dropped per frame), the
// Vision requests on the shared handler, the shared command queue.
#include <gtest/gtest.h>

#include <tbb/global_control.h>

#include <cmath>
#include <thread>

#include "support.h"

using namespace pipeline_test;

namespace {

constexpr int kThreads = 4;

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer cannot see how the thread pool's workers synchronise (the pool's library is
// not instrumented), so under it each parallel loop runs on the thread that starts it. The
// render threads still run at once.
const tbb::global_control oneThreadPerLoop(tbb::global_control::max_allowed_parallelism, 1);
#endif

struct Job {
  int32_t recognitionType;
  uint32_t pixelFormat;
  cv::Mat frame;
};

// Frames that differ from job to job, so that outputs mixed up between threads show.
cv::Mat jobFrame(int seed) {
  cv::Mat rgba(180, 320, CV_32FC4);
  for (int y = 0; y < rgba.rows; ++y) {
    for (int x = 0; x < rgba.cols; ++x) {
      const float r = 0.5f + 0.45f * std::sin(float(x * (seed + 1)) / 40.0f + float(y) / 30.0f);
      const float g = float(y) / float(rgba.rows);
      const float b = 0.5f + 0.45f * std::cos(float(x + y * seed) / 25.0f);
      rgba.at<cv::Vec4f>(y, x) = {r, g, b, 1.0f};
    }
  }
  return rgba;
}

std::vector<Job> jobs() {
  std::vector<Job> list;
  const uint32_t layouts[] = {PF_PixelFormat_ARGB32, PF_PixelFormat_ARGB128, PrPixelFormat_VUYA_4444_8u};
  for (int i = 0; i < 2 * kThreads; ++i) list.push_back({i % 3, layouts[i / 3 % 3], jobFrame(i)});
  return list;
}

std::vector<uint8_t> render(My_Keying_Vision& engine, const Job& job) {
  auto input = hostFrame(engine, job.frame, job.pixelFormat);
  HostFrame output(job.frame.cols, job.frame.rows, job.pixelFormat);
  ShiftInfo shift = controls(job.recognitionType);
  shift.flickerBlur = 2;
  shift.maskShrink = 1;
  shift.maskInflation = 2;
  shift.maskBlur = 3;
  shift.reduceDetails = 10;
  shift.addDetails = 20;
  My_Paraameter params{&shift};
  engine.test(nullptr, &input->world, &output.world, &params, int32_t(job.pixelFormat));
  return output.bytes;
}

class ConcurrentFrames : public ::testing::TestWithParam<bool> {};

TEST_P(ConcurrentFrames, GiveTheSameOutputsAsOneThread) {
  EngineFixture fixture;
  fixture.engine().model().reloadModelPerFrame = GetParam();
  const std::vector<Job> list = jobs();
  std::vector<std::vector<uint8_t>> alone;
  for (const Job& job : list) alone.push_back(render(fixture.engine(), job));

  std::vector<std::vector<uint8_t>> together(list.size());
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t i = std::size_t(t); i < list.size(); i += kThreads)
        together[i] = render(fixture.engine(), list[i]);
    });
  }
  for (std::thread& thread : threads) thread.join();

  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(together[i], alone[i]) << "job " << i << ", recogniser " << list[i].recognitionType;
    // Each job gave a frame of its own.
    if (i > 0) {
      EXPECT_NE(alone[i], alone[i - 1]);
    }
  }
  if (GetParam()) {
    EXPECT_EQ(fixture.engine().model().model, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(ModelKept, ConcurrentFrames, ::testing::Values(false));
INSTANTIATE_TEST_SUITE_P(ModelReloadedPerFrame, ConcurrentFrames, ::testing::Values(true));

}  // namespace
