// A function the host installs (a presenter, an opener), read and replaced from any thread.
#pragma once

#include <mutex>
#include <utility>

template <typename Function>
class Installed {
 public:
  Function exchange(Function function) {
    const std::lock_guard lock(mutex_);
    return std::exchange(function_, std::move(function));
  }
  Function get() const {
    const std::lock_guard lock(mutex_);
    return function_;
  }

 private:
  mutable std::mutex mutex_;
  Function function_;
};
