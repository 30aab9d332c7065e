// Lets render threads through one at a time in frame order: the thread with frame n waits until
// frame n - 1 has had its turn. What a thread does before and after its turn still overlaps.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

class FrameTurns {
 public:
  explicit FrameTurns(std::int64_t first) : next_(first) {}

  // Blocks until it is `index`'s turn; throws once stop() was called.
  void wait(std::int64_t index);
  // Ends `index`'s turn; the next index may go.
  void pass(std::int64_t index);
  // Wakes every waiting thread with an exception; a failed job calls it so no thread waits for a
  // turn that will not come.
  void stop();

  // A turn that ends when the object goes, however the scope is left.
  class Turn {
   public:
    Turn(FrameTurns& turns, std::int64_t index) : turns_(turns), index_(index) { turns_.wait(index_); }
    ~Turn() { turns_.pass(index_); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

   private:
    FrameTurns& turns_;
    std::int64_t index_;
  };

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::int64_t next_;
  bool stopped_ = false;
};
