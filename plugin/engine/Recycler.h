// Large objects kept for the next use instead of being made afresh each time (fresh memory
// costs a page fault per page). Safe to share between threads.
#pragma once

#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

template <typename T>
class Recycler {
 public:
  explicit Recycler(std::size_t keep) : keep_(keep) {}

  // A kept object for which fits(object) holds, or else make().
  template <typename Fits, typename Make>
  T take(Fits&& fits, Make&& make) {
    {
      const std::lock_guard lock(mutex_);
      for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        if (!fits(*it)) continue;
        T object = std::move(*it);
        kept_.erase(it);
        return object;
      }
    }
    return make();
  }

  // Keeps the object; beyond `keep` objects the oldest goes.
  void giveBack(T object) {
    const std::lock_guard lock(mutex_);
    kept_.push_back(std::move(object));
    if (kept_.size() > keep_) kept_.erase(kept_.begin());
  }

 private:
  const std::size_t keep_;
  std::mutex mutex_;
  std::vector<T> kept_;
};
