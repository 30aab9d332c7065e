// Lets render threads through one at a time in the order their frames were read: the thread with
// a frame waits until every frame read before it has had its turn. Frames that never came (a
// damaged frame skipped) hold nobody up. What a thread does before and after its turn still
// overlaps.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace qm {

class FrameTurns {
 public:
  // Queues `index` for a turn after every index queued before it; the reader calls it before it
  // hands the frame to a render thread.
  void Expect(std::int64_t index);
  // Blocks until it is `index`'s turn; throws once Stop() was called.
  void Wait(std::int64_t index);
  // Ends `index`'s turn; the next queued index may go.
  void Pass(std::int64_t index);
  // Wakes every waiting thread with an exception; a failed job calls it so no thread waits for a
  // turn that will not come.
  void Stop();

  // A turn that ends when the object goes, however the scope is left.
  class Turn {
   public:
    Turn(FrameTurns& turns, std::int64_t index) : turns_(turns), index_(index) { turns_.Wait(index_); }
    ~Turn() { turns_.Pass(index_); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

   private:
    FrameTurns& turns_;
    std::int64_t index_;
  };

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::int64_t> order_;
  bool stopped_ = false;
};

}  // namespace qm
