#include "render/FrameTurns.h"

#include "core/HostError.h"

void FrameTurns::expect(std::int64_t index) {
  {
    const std::lock_guard lock(mutex_);
    order_.push_back(index);
  }
  changed_.notify_all();
}

void FrameTurns::wait(std::int64_t index) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return (!order_.empty() && order_.front() == index) || stopped_; });
  if (stopped_) {
    throw HostError("the render stopped before frame " + std::to_string(index) + " had its turn",
                    ExitStatus::kEffect);
  }
}

void FrameTurns::pass(std::int64_t index) {
  {
    const std::lock_guard lock(mutex_);
    if (order_.empty() || order_.front() != index) return;
    order_.pop_front();
  }
  changed_.notify_all();
}

void FrameTurns::stop() {
  {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
}
