/*
 * Pins down when and where dispatched blocks run. Blocks for created queues go to worker threads,
 * while those for the main queue wait until the main thread drains them; the tests themselves run
 * on that thread. Promises tell a test that a block has been reached, and draining until idle then
 * waits for the rest, except for delayed blocks that are not due. Most blocks refer to locals of
 * the test, so the drain also has to come before those go out of scope. The last group ends child
 * processes with work left over and looks at their exit status.
 */
#include "dispatch/dispatch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int64_t kPatience = 60 * NSEC_PER_SEC;  // only bounds a hang; never reached when all is well

dispatch_queue_t NewQueue() { return dispatch_queue_create("test.queue", DISPATCH_QUEUE_CONCURRENT); }

bool DrainUntilIdle() { return dispatch_main_queue_drain_until_idle(dispatch_time(DISPATCH_TIME_NOW, kPatience)); }

TEST(Dispatch, QueueKeepsItsLabel) {
  EXPECT_STREQ(dispatch_queue_get_label(dispatch_queue_create("net.korvan.testQueue", DISPATCH_QUEUE_CONCURRENT)),
               "net.korvan.testQueue");
}

TEST(Dispatch, AsyncBlocksRunOnWorkerThreads) {
  std::atomic<int> ran{0};
  std::atomic<bool> on_main{false};
  for (int i = 0; i < 8; ++i) {
    dispatch_async(NewQueue(), [&] {
      on_main = on_main || dispatch_is_main_thread();
      ++ran;
    });
  }
  ASSERT_TRUE(DrainUntilIdle());
  EXPECT_EQ(ran, 8);
  EXPECT_FALSE(on_main);
}

// The first block waits for a promise that only the second fulfils. If one blocked block held up
// the others, neither would finish and the drain would return false after 60 seconds.
TEST(Dispatch, BlockedBlockDoesNotStarveTheNext) {
  std::promise<void> released;
  std::shared_future<void> release = released.get_future().share();
  std::atomic<bool> first_done{false};
  const dispatch_queue_t queue = NewQueue();
  dispatch_async(queue, [&] {
    release.wait();
    first_done = true;
  });
  dispatch_async(queue, [&] { released.set_value(); });
  ASSERT_TRUE(DrainUntilIdle());
  EXPECT_TRUE(first_done);
}

TEST(Dispatch, SyncToMainQueueWaitsForTheMainThreadToDrain) {
  std::atomic<bool> ran_on_main{false};
  std::atomic<bool> after_sync{false};
  std::promise<void> submitted;
  std::future<void> in_block = submitted.get_future();
  dispatch_async(NewQueue(), [&] {
    submitted.set_value();
    dispatch_sync(dispatch_get_main_queue(), [&] { ran_on_main = dispatch_is_main_thread(); });
    // Copies the flag set by the inner block, so it becomes true only if dispatch_sync returned
    // after that block had run.
    after_sync = ran_on_main.load();
  });
  // The worker is now at or just before its dispatch_sync. Only this thread can run the inner
  // block and it is not draining yet, so after_sync has to be false.
  in_block.wait();
  EXPECT_FALSE(after_sync);
  ASSERT_TRUE(DrainUntilIdle());
  EXPECT_TRUE(ran_on_main);
  EXPECT_TRUE(after_sync);
}

// Queueing the block here would deadlock, as the main thread would wait for a drain that only it
// can do.
TEST(Dispatch, SyncToMainQueueOnTheMainThreadRunsAtOnce) {
  bool ran = false;
  dispatch_sync(dispatch_get_main_queue(), [&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST(Dispatch, DrainRunsOnlyWhatIsPending) {
  std::vector<int> order;
  dispatch_async(dispatch_get_main_queue(), [&] { order.push_back(1); });
  dispatch_async(dispatch_get_main_queue(), [&] { order.push_back(2); });
  // The result is the number of blocks run. Submitting from the main thread did not run them in
  // place, so both are still pending here.
  EXPECT_EQ(dispatch_main_queue_drain(), 2u);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(dispatch_main_queue_drain(), 0u);
}

TEST(Dispatch, DelayedBlocksRunInTheOrderOfTheirTime) {
  std::mutex mutex;
  std::vector<int> order;
  std::promise<void> both;
  std::future<void> both_ran = both.get_future();
  const auto record = [&](int which) {
    const std::lock_guard lock(mutex);
    order.push_back(which);
    // Reached once, by the second block; setting the promise again would throw.
    if (order.size() == 2) both.set_value();
  };
  // Submitted in the reverse of the expected order: the block due after 200 ms comes first, the
  // one due now second.
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 200 * NSEC_PER_MSEC), NewQueue(), [&] { record(2); });
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 0), NewQueue(), [&] { record(1); });
  // Draining alone is not enough, because a delayed block that is not due does not count as work.
  // The drain that follows lets the last block finish with the mutex before it is destroyed.
  both_ran.wait();
  ASSERT_TRUE(DrainUntilIdle());
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(Dispatch, DelayedBlockForTheMainQueueRunsOnTheMainThread) {
  std::atomic<bool> ran_on_main{false};
  std::promise<void> submitted;
  std::future<void> was_submitted = submitted.get_future();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 0), NewQueue(), [&] {
    dispatch_after(DISPATCH_TIME_NOW, dispatch_get_main_queue(), [&] { ran_on_main = dispatch_is_main_thread(); });
    // Set after the inner dispatch_after, so once the test wakes, the main-queue block has been
    // submitted.
    submitted.set_value();
  });
  was_submitted.wait();
  ASSERT_TRUE(DrainUntilIdle());
  // The main-queue block may still be waiting on the timer thread; drain until it has run.
  while (!ran_on_main) {
    dispatch_main_queue_drain();
    std::this_thread::yield();
  }
  EXPECT_TRUE(ran_on_main);
}

// The block is due in an hour, so a drain that counted it would run into its 60-second limit and
// return false.
TEST(Dispatch, PendingDelayedBlocksDoNotKeepTheQueueBusy) {
  std::atomic<bool> ran{false};
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 3600 * NSEC_PER_SEC), NewQueue(), [&] { ran = true; });
  EXPECT_TRUE(DrainUntilIdle());
  EXPECT_FALSE(ran);
}

TEST(Dispatch, DrainUntilIdleGivesUpAtItsDeadline) {
  std::promise<void> released;
  std::shared_future<void> release = released.get_future().share();
  // The future is captured by value, so the block owns a handle that does not depend on the test's
  // local.
  dispatch_async(NewQueue(), [release] { release.wait(); });
  EXPECT_FALSE(dispatch_main_queue_drain_until_idle(dispatch_time(DISPATCH_TIME_NOW, 10 * NSEC_PER_MSEC)));
  // Has to come before the second drain, which would otherwise wait for the same stuck block.
  released.set_value();
  EXPECT_TRUE(DrainUntilIdle());
}

TEST(Dispatch, TimeArithmetic) {
  const dispatch_time_t now = dispatch_time(DISPATCH_TIME_NOW, 0);
  EXPECT_GT(now, 0u);
  EXPECT_EQ(dispatch_time(now, NSEC_PER_SEC), now + NSEC_PER_SEC);
  EXPECT_EQ(dispatch_time(now, -NSEC_PER_SEC), now - NSEC_PER_SEC);
  EXPECT_EQ(dispatch_time(DISPATCH_TIME_FOREVER, -NSEC_PER_SEC), DISPATCH_TIME_FOREVER);
  EXPECT_EQ(dispatch_time(now, INT64_MAX), now + static_cast<dispatch_time_t>(INT64_MAX));
  // Results are clamped instead of wrapping: 5 below the maximum plus 10 stays at the maximum, and
  // 10 plus INT64_MIN stops at 1, since 0 already means DISPATCH_TIME_NOW.
  EXPECT_EQ(dispatch_time(DISPATCH_TIME_FOREVER - 5, 10), DISPATCH_TIME_FOREVER);
  EXPECT_EQ(dispatch_time(10, INT64_MIN), 1u);
}

// Each case runs in a child process that leaves work behind and exits; the exit must be clean
// and must not wait for that work.
using ExitCase = void (*)();

// The abort in this and the next two cases turns a block that runs to that point into an abnormal
// exit, which the test notices.
void LeaveDelayedBlock() {
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 3600 * NSEC_PER_SEC), NewQueue(), [] { std::abort(); });
}

void LeaveSleepingBlock() {
  // Shared, because this function returns while the block lives on; the block's copy keeps the
  // promise alive.
  auto sleeping = std::make_shared<std::promise<void>>();
  std::future<void> asleep = sleeping->get_future();
  dispatch_async(NewQueue(), [sleeping] {
    sleeping->set_value();
    sleep(3600);
    std::abort();
  });
  // Makes sure that the process exits with a worker inside the block, not with one still to be
  // started.
  asleep.wait();
}

// Nobody drains the main queue again, so the worker is still held in dispatch_sync at exit, and
// the exit must not run the queued block either.
void LeaveBlockWaitingForTheMainThread() {
  auto waiting = std::make_shared<std::promise<void>>();
  std::future<void> blocked = waiting->get_future();
  dispatch_async(NewQueue(), [waiting] {
    waiting->set_value();
    dispatch_sync(dispatch_get_main_queue(), [] { std::abort(); });
  });
  blocked.wait();
}

class DispatchAtExit : public testing::TestWithParam<ExitCase> {};

TEST_P(DispatchAtExit, ProcessExitsCleanly) {
  // This style starts the test program afresh for the child, instead of going on from a fork of a
  // process that already has worker threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // std::exit runs the destructors of static objects, so the teardown of whatever the queues keep
  // there is covered too.
  EXPECT_EXIT(
      {
        GetParam()();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(PendingWork, DispatchAtExit,
                         testing::Values(&LeaveDelayedBlock, &LeaveSleepingBlock, &LeaveBlockWaitingForTheMainThread));

}  // namespace
