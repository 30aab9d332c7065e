// Render threads take their turns in the order the reader queued their frames, whatever order the
// threads arrive in; a frame that was never queued (skipped as damaged) holds nobody up; stop()
// releases every waiting thread with an error.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "core/HostError.h"
#include "render/FrameTurns.h"

using namespace qm;

namespace {

struct TurnsCase {
  const char* name;
  std::vector<std::int64_t> queued;   // the order the reader read the frames in
  std::vector<std::int64_t> arrival;  // the order the render threads start
};

class FrameTurnsOrder : public testing::TestWithParam<TurnsCase> {};

TEST_P(FrameTurnsOrder, ThreadsTakeTurnsInQueuedOrder) {
  const TurnsCase& c = GetParam();
  FrameTurns turns;
  for (const std::int64_t index : c.queued) turns.Expect(index);

  std::mutex mutex;
  std::vector<std::int64_t> taken;
  std::vector<std::thread> threads;
  for (const std::int64_t index : c.arrival) {
    threads.emplace_back([&, index] {
      const FrameTurns::Turn turn(turns, index);
      const std::lock_guard lock(mutex);
      taken.push_back(index);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(taken, c.queued);
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameTurnsOrder,
                         testing::Values(TurnsCase{"in_order", {0, 1, 2, 3}, {0, 1, 2, 3}},
                                         TurnsCase{"reversed", {0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}},
                                         // Frames 2 and 4 were damaged: never queued, never waited for.
                                         TurnsCase{"gaps_from_skipped_frames", {0, 1, 3, 5, 6}, {6, 3, 5, 1, 0}},
                                         // A range with pre-roll starts past frame 0.
                                         TurnsCase{"range_start", {20, 21, 22}, {22, 20, 21}}),
                         [](const testing::TestParamInfo<TurnsCase>& param) { return param.param.name; });

TEST(FrameTurns, StopReleasesEveryWaitingThreadWithAnError) {
  FrameTurns turns;
  turns.Expect(0);
  turns.Expect(1);
  turns.Expect(2);
  std::atomic<int> released = 0;
  std::vector<std::thread> waiting;
  for (const std::int64_t index : {1, 2}) {
    waiting.emplace_back([&, index] {
      try {
        turns.Wait(index);
      } catch (const HostError&) {
        ++released;
      }
    });
  }
  // Frame 0's thread failed before its turn ended: the job stops the turns.
  turns.Stop();
  for (std::thread& thread : waiting) thread.join();
  EXPECT_EQ(released, 2);
  EXPECT_THROW(turns.Wait(0), HostError);
}

TEST(FrameTurns, PassingATurnThatIsNotCurrentChangesNothing) {
  FrameTurns turns;
  turns.Expect(0);
  turns.Expect(1);
  turns.Pass(1);  // not frame 1's turn yet: ignored
  std::vector<std::int64_t> taken;
  std::thread second([&] {
    const FrameTurns::Turn turn(turns, 1);
    taken.push_back(1);
  });
  {
    const FrameTurns::Turn turn(turns, 0);
    taken.push_back(0);
  }
  second.join();
  EXPECT_EQ(taken, (std::vector<std::int64_t>{0, 1}));
}

}  // namespace
