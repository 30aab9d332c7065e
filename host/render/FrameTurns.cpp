#include "render/FrameTurns.h"

#include "core/HostError.h"

void FrameTurns::wait(std::int64_t index) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return next_ == index || stopped_; });
  if (stopped_) throw HostError("the render stopped before frame " + std::to_string(index) + " had its turn");
}

void FrameTurns::pass(std::int64_t index) {
  {
    const std::lock_guard lock(mutex_);
    if (next_ != index) return;
    next_ = index + 1;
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
