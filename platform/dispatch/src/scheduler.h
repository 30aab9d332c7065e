// The process-wide scheduler behind the dispatch calls: a worker pool that grows while every
// worker is busy (a blocked block never starves the next one), a timer thread for blocks
// submitted for later, and the main queue. Created on first use and never destroyed, so a
// block that is still running while the process exits finds it intact; once exit has begun,
// queued and timed blocks are dropped instead of started.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

#include "dispatch/dispatch.h"

namespace qm_dispatch {

using Clock = std::chrono::steady_clock;

class Scheduler {
 public:
  static Scheduler& instance();

  void submit(const dispatch_queue_t& queue, dispatch_block_t block);
  void submit_at(Clock::time_point when, const dispatch_queue_t& queue, dispatch_block_t block);
  std::size_t drain_main();
  bool drain_until_idle(std::optional<Clock::time_point> deadline);

 private:
  struct Timed {
    dispatch_queue_t queue;
    dispatch_block_t block;
  };

  Scheduler();
  void submit_locked(const dispatch_queue_t& queue, dispatch_block_t block);
  void worker_loop();
  void timer_loop();
  void begin_exit();

  std::mutex mutex_;
  std::condition_variable work_ready_;  // workers wait here
  std::condition_variable timer_due_;   // the timer thread waits here
  std::condition_variable changed_;     // the main-queue drain waits here
  std::deque<dispatch_block_t> work_;
  std::deque<dispatch_block_t> main_;
  std::multimap<Clock::time_point, Timed> timers_;
  std::size_t idle_workers_ = 0;
  std::size_t running_ = 0;
  bool timer_thread_started_ = false;
  bool exiting_ = false;
};

}  // namespace qm_dispatch
