/*
 * Splits an index range into runs and executes them on several threads, blocking until all are
 * done. One of two builds is compiled: plain threads sharing an atomic counter under
 * ThreadSanitizer, oneTBB otherwise. Runs execute concurrently and in no fixed order, so they must
 * not write the same data.
 */
#include "MTLParallel.h"

#include <algorithm>

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer cannot see oneTBB's synchronisation (the library is not instrumented), so
// sanitized builds run the same runs on plain threads that it can follow.
#include <atomic>
#include <thread>
#include <vector>

NSUInteger MTLPoolConcurrency() { return std::max(1u, std::thread::hardware_concurrency()); }

void MTLParallelFor(NSUInteger count, NSUInteger grain, const std::function<void(NSUInteger, NSUInteger)>& body) {
  const NSUInteger step = std::max<NSUInteger>(grain, 1);
  // Rounded up: count 10 and step 4 give 3 runs, [0, 4), [4, 8) and [8, 10).
  const NSUInteger runs = (count + step - 1) / step;
  std::atomic<NSUInteger> next{0};
  const auto work = [&] {
    for (NSUInteger run = next++; run < runs; run = next++) body(run * step, std::min(count, (run + 1) * step));
  };
  std::vector<std::thread> helpers;
  // Starts at 1 because the calling thread takes runs too.
  for (NSUInteger i = 1; i < std::min(runs, MTLPoolConcurrency()); ++i) helpers.emplace_back(work);
  work();
  for (std::thread& helper : helpers) helper.join();
}

#else
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

NSUInteger MTLPoolConcurrency() {
  return static_cast<NSUInteger>(std::max(1, tbb::this_task_arena::max_concurrency()));
}

void MTLParallelFor(NSUInteger count, NSUInteger grain, const std::function<void(NSUInteger, NSUInteger)>& body) {
  // simple_partitioner halves ranges until none exceeds the grain, so runs can be shorter than it:
  // 10 with grain 4 becomes runs of 2, 3, 2 and 3.
  tbb::parallel_for(
      tbb::blocked_range<NSUInteger>(0, count, std::max<NSUInteger>(grain, 1)),
      [&](const tbb::blocked_range<NSUInteger>& range) { body(range.begin(), range.end()); },
      tbb::simple_partitioner());
}
#endif
