/*
 * The frame at the head of a mutex-guarded queue has the turn; each change wakes the waiters to
 * check again. An index must be queued with Expect, or its Wait blocks until Stop.
 */
#include "render/FrameTurns.h"

#include "core/HostError.h"

namespace qm {

void FrameTurns::Expect(std::int64_t index) {
  {
    const std::lock_guard lock(mutex_);
    order_.push_back(index);
  }
  // Waiters want different indices, so waking just one could miss the right thread.
  changed_.notify_all();
}

void FrameTurns::Wait(std::int64_t index) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return (!order_.empty() && order_.front() == index) || stopped_; });
  if (stopped_) {
    throw HostError("the render stopped before frame " + std::to_string(index) + " had its turn", ExitStatus::kEffect);
  }
}

void FrameTurns::Pass(std::int64_t index) {
  {
    const std::lock_guard lock(mutex_);
    // Only the head can be passed; any other index leaves the queue untouched.
    if (order_.empty() || order_.front() != index) return;
    order_.pop_front();
  }
  changed_.notify_all();
}

void FrameTurns::Stop() {
  {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
}

}  // namespace qm
