/*
 * Puts the public dispatch calls on top of the one Scheduler, which holds the queued and timed
 * blocks. What is done here is the time arithmetic, with its two special values for now and
 * forever, and the choice in dispatch_sync between running a block in place and waiting for the
 * main thread.
 */
#include "dispatch/dispatch.h"

#include <sys/types.h>
#include <unistd.h>

#include <future>
#include <limits>
#include <utility>

#include "queue.h"
#include "scheduler.h"

using qm_dispatch::Clock;
using qm_dispatch::Scheduler;

namespace {

// Counts from Clock's own epoch, the same one dispatch_after uses to turn a value back into a time
// point.
dispatch_time_t NowNanoseconds() {
  return static_cast<dispatch_time_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
}

}  // namespace

dispatch_queue_t dispatch_queue_create(const char* label, dispatch_queue_attr_t /*attr*/) {
  auto queue = std::make_shared<dispatch_queue_s>();
  queue->label = label != nullptr ? label : "";
  return queue;
}

dispatch_queue_t dispatch_get_main_queue() {
  // Never destroyed: blocks may still reach for it while the process exits.
  static const dispatch_queue_t* const main = new dispatch_queue_t(new dispatch_queue_s{"main", true});
  return *main;
}

const char* dispatch_queue_get_label(const dispatch_queue_t& queue) { return queue->label.c_str(); }

dispatch_time_t dispatch_time(dispatch_time_t when, int64_t delta) {
  if (when == DISPATCH_TIME_FOREVER) return DISPATCH_TIME_FOREVER;
  const dispatch_time_t base = when == DISPATCH_TIME_NOW ? NowNanoseconds() : when;
  if (delta < 0) {
    // Negates without overflow even for the lowest int64_t: -5 becomes 4, then 5.
    const auto back = static_cast<dispatch_time_t>(-(delta + 1)) + 1;
    // Stops at 1 because 0 would mean DISPATCH_TIME_NOW: base 100 moved by -100 gives 1.
    return back >= base ? 1 : base - back;
  }
  const auto forward = static_cast<dispatch_time_t>(delta);
  // Saturates at forever instead of wrapping round to an early time.
  return forward >= DISPATCH_TIME_FOREVER - base ? DISPATCH_TIME_FOREVER : base + forward;
}

void dispatch_async(const dispatch_queue_t& queue, dispatch_block_t block) {
  Scheduler::instance().submit(queue, std::move(block));
}

void dispatch_sync(const dispatch_queue_t& queue, dispatch_block_t block) {
  // Blocks for a concurrent queue run right here on the calling thread. On the main thread waiting
  // would never end, since that thread does the draining.
  if (!queue->main || dispatch_is_main_thread()) {
    block();
    return;
  }
  std::promise<void> finished;
  std::future<void> waited = finished.get_future();
  // Capturing by reference works because this frame stays until waited.get() returns.
  Scheduler::instance().submit(queue, [&block, &finished] {
    try {
      block();
      finished.set_value();
    } catch (...) {
      // Hands the exception to the waiting caller, where get() rethrows it; without this the
      // caller would not be woken.
      finished.set_exception(std::current_exception());
    }
  });
  waited.get();
}

void dispatch_after(dispatch_time_t when, const dispatch_queue_t& queue, dispatch_block_t block) {
  // A block set for forever is dropped and never runs.
  if (when == DISPATCH_TIME_FOREVER) return;
  const dispatch_time_t at = when == DISPATCH_TIME_NOW ? NowNanoseconds() : when;
  // Chrono's count is signed, so a larger value would turn negative and look long past.
  const auto since_epoch = std::chrono::nanoseconds(static_cast<int64_t>(
      std::min<dispatch_time_t>(at, static_cast<dispatch_time_t>(std::numeric_limits<int64_t>::max()))));
  Scheduler::instance().submit_at(Clock::time_point(since_epoch), queue, std::move(block));
}

// On Linux the main thread's id equals the process id.
bool dispatch_is_main_thread() { return gettid() == getpid(); }

std::size_t dispatch_main_queue_drain() { return Scheduler::instance().drain_main(); }

bool dispatch_main_queue_drain_until_idle(dispatch_time_t deadline) {
  // Forever becomes no deadline at all, as its value does not fit a signed time point.
  if (deadline == DISPATCH_TIME_FOREVER) return Scheduler::instance().drain_until_idle(std::nullopt);
  const dispatch_time_t at = deadline == DISPATCH_TIME_NOW ? NowNanoseconds() : deadline;
  return Scheduler::instance().drain_until_idle(Clock::time_point(std::chrono::nanoseconds(static_cast<int64_t>(at))));
}
