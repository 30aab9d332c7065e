/*
 * One mutex guards both queues, the timers and the counters, and blocks run with it released so
 * that they can submit more. Submitted blocks go to the main queue or to the workers, and a timed
 * block takes that same path once the timer thread finds it due. Each finished worker block and
 * each new main-queue block signals changed_, on which drain_until_idle rechecks its condition.
 */
#include "scheduler.h"

#include <cstdlib>
#include <thread>
#include <utility>

#include "queue.h"

namespace qm_dispatch {

Scheduler& Scheduler::instance() {
  static Scheduler* const scheduler = new Scheduler();
  return *scheduler;
}

Scheduler::Scheduler() {
  // Registered on first use, after the statics of whoever uses dispatch: runs before their
  // destructors, so no queued or timed block starts while they are being torn down.
  std::atexit([] { instance().begin_exit(); });
}

void Scheduler::begin_exit() {
  const std::lock_guard lock(mutex_);
  exiting_ = true;
  work_ready_.notify_all();
  timer_due_.notify_all();
  changed_.notify_all();
}

void Scheduler::submit(const dispatch_queue_t& queue, dispatch_block_t block) {
  const std::lock_guard lock(mutex_);
  submit_locked(queue, std::move(block));
}

// The caller must hold mutex_; the timer loop calls this with its lock already taken.
void Scheduler::submit_locked(const dispatch_queue_t& queue, dispatch_block_t block) {
  if (exiting_) return;
  if (queue->main) {
    main_.push_back(std::move(block));
    changed_.notify_all();
    return;
  }
  work_.push_back(std::move(block));
  // A woken worker counts as idle until it has the lock again, so the whole backlog is compared:
  // with two idle workers, a third queued block starts a new thread.
  if (work_.size() > idle_workers_) std::thread([this] { worker_loop(); }).detach();
  work_ready_.notify_one();
}

void Scheduler::submit_at(Clock::time_point when, const dispatch_queue_t& queue, dispatch_block_t block) {
  const std::lock_guard lock(mutex_);
  if (exiting_) return;
  timers_.emplace(when, Timed{queue, std::move(block)});
  if (!timer_thread_started_) {
    timer_thread_started_ = true;
    std::thread([this] { timer_loop(); }).detach();
  }
  // The new block may be due before the one the timer thread is waiting for, so it has to look
  // again.
  timer_due_.notify_one();
}

void Scheduler::worker_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_workers_;
    work_ready_.wait(lock, [this] { return exiting_ || !work_.empty(); });
    --idle_workers_;
    if (exiting_) return;
    dispatch_block_t block = std::move(work_.front());
    work_.pop_front();
    // Counted under the same lock as the removal, so a drain never sees an empty queue while a
    // block is in hand.
    ++running_;
    lock.unlock();
    block();
    block = nullptr;  // what the block captured goes before the block counts as finished
    lock.lock();
    --running_;
    changed_.notify_all();
  }
}

void Scheduler::timer_loop() {
  std::unique_lock lock(mutex_);
  while (!exiting_) {
    if (timers_.empty()) {
      timer_due_.wait(lock);
      continue;
    }
    const auto first = timers_.begin();
    if (Clock::now() < first->first) {
      timer_due_.wait_until(lock, first->first);
      continue;
    }
    // Extracting the node lets the block be moved out.
    auto due = timers_.extract(first);
    submit_locked(due.mapped().queue, std::move(due.mapped().block));
  }
}

std::size_t Scheduler::drain_main() {
  std::deque<dispatch_block_t> pending;
  {
    // Taking the whole batch at once lets its blocks submit to the main queue without deadlock;
    // what they add waits for the next drain and is not counted.
    const std::lock_guard lock(mutex_);
    pending.swap(main_);
  }
  for (auto& block : pending) block();
  return pending.size();
}

bool Scheduler::drain_until_idle(std::optional<Clock::time_point> deadline) {
  for (;;) {
    drain_main();
    std::unique_lock lock(mutex_);
    const auto settled = [this] { return !main_.empty() || (work_.empty() && running_ == 0) || exiting_; };
    if (deadline) {
      if (!changed_.wait_until(lock, *deadline, settled)) return false;
    } else {
      changed_.wait(lock, settled);
    }
    // With main-queue blocks waiting, go round again. Otherwise the wait ended through idleness or
    // exit, and only idleness gives true.
    if (main_.empty()) return work_.empty() && running_ == 0;
  }
}

}  // namespace qm_dispatch
