#include "render/RenderJob.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "core/HostError.h"

namespace {

using Clock = std::chrono::steady_clock;
using qm::video::Frame;

// Frames waiting to be rendered and frames rendered, shared by the reader and the workers.
class FrameQueue {
 public:
  explicit FrameQueue(std::size_t capacity) : capacity_(capacity) {}

  bool full() {
    const std::lock_guard lock(mutex_);
    return pending_.size() >= capacity_;
  }

  void push(Frame frame) {
    {
      const std::lock_guard lock(mutex_);
      pending_.push_back(std::move(frame));
    }
    work_.notify_one();
  }

  // The next frame to render; false once closed and empty.
  bool pop(Frame& frame) {
    std::unique_lock lock(mutex_);
    work_.wait(lock, [&] { return !pending_.empty() || closed_; });
    if (pending_.empty()) return false;
    frame = std::move(pending_.front());
    pending_.pop_front();
    return true;
  }

  void close() {
    {
      const std::lock_guard lock(mutex_);
      closed_ = true;
    }
    work_.notify_all();
  }

  void finished(Frame frame) {
    {
      const std::lock_guard lock(mutex_);
      done_.emplace(frame.index, std::move(frame));
    }
    result_.notify_one();
  }

  void failed(std::exception_ptr error) {
    {
      const std::lock_guard lock(mutex_);
      if (!error_) error_ = error;
      closed_ = true;
    }
    work_.notify_all();
    result_.notify_all();
  }

  // The rendered frame of `index` if it is there; rethrows a worker's failure.
  bool take(std::int64_t index, Frame& frame, std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    result_.wait_for(lock, wait, [&] { return done_.count(index) != 0 || error_; });
    if (error_) std::rethrow_exception(error_);
    const auto found = done_.find(index);
    if (found == done_.end()) return false;
    frame = std::move(found->second);
    done_.erase(found);
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable result_;
  std::deque<Frame> pending_;
  std::map<std::int64_t, Frame> done_;
  std::exception_ptr error_;
  std::size_t capacity_;
  bool closed_ = false;
};

}  // namespace

RenderProgress RunRenderJob(EditorRenderer& renderer, const RenderJobOptions& options,
                            const std::function<void(const RenderProgress&)>& on_progress,
                            const std::function<void()>& on_idle) {
  if (options.threads < 1) throw HostError("--threads must be at least 1");
  qm::video::FrameSource source(options.input);
  qm::video::VideoInfo info = source.info();
  RenderProgress progress{0, info.frame_count, 0};
  std::int64_t next_index = 0;
  if (options.frames) {
    source.seek(*options.frames);
    progress.total = options.frames->last - options.frames->first + 1;
    next_index = options.frames->first;
  }
  qm::video::FrameSink sink(options.output, info, qm::video::SinkOptions{options.png_bits});

  FrameQueue queue(static_cast<std::size_t>(options.threads) * 2);
  std::vector<std::thread> workers;
  for (int i = 0; i < options.threads; ++i) {
    workers.emplace_back([&] {
      Frame input;
      while (queue.pop(input)) {
        try {
          Frame output;
          renderer.Render(input, output);
          queue.finished(std::move(output));
        } catch (...) {
          queue.failed(std::current_exception());
          return;
        }
      }
    });
  }

  const auto start = Clock::now();
  try {
    bool reading = true;
    std::int64_t pushed = 0;
    while (progress.done < progress.total) {
      if (reading && !queue.full()) {
        Frame frame;
        reading = source.read(frame);
        if (reading) {
          queue.push(std::move(frame));
          ++pushed;
        }
        continue;
      }
      Frame rendered;
      if (queue.take(next_index, rendered, std::chrono::milliseconds(50))) {
        sink.write(rendered);
        ++next_index;
        ++progress.done;
        progress.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        on_progress(progress);
      } else if (!reading && pushed == progress.done) {
        throw HostError("the input ended after " + std::to_string(progress.done) + " of " +
                        std::to_string(progress.total) + " frames");
      } else {
        on_idle();
      }
    }
  } catch (...) {
    queue.failed(std::current_exception());
    for (std::thread& worker : workers) worker.join();
    throw;
  }
  queue.close();
  for (std::thread& worker : workers) worker.join();
  sink.finish();
  progress.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return progress;
}
