#include "render/RenderJob.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "core/HostError.h"
#include "render/FramePlan.h"
#include "render/FrameTurns.h"

namespace qm {

namespace {

using Clock = std::chrono::steady_clock;
using video::Frame;

// Frames waiting to be rendered and frames rendered, shared by the reader and the workers; and the
// frames done with, whose pixel buffers the next frames reuse instead of fresh zero-filled memory.
class FrameQueue {
 public:
  void Push(Frame frame) {
    {
      const std::lock_guard lock(mutex_);
      pending_.push_back(std::move(frame));
    }
    work_.notify_one();
  }

  // The next frame to render; false once closed and empty.
  bool Pop(Frame& frame) {
    std::unique_lock lock(mutex_);
    work_.wait(lock, [&] { return !pending_.empty() || closed_; });
    if (pending_.empty()) return false;
    frame = std::move(pending_.front());
    pending_.pop_front();
    return true;
  }

  void Close() {
    {
      const std::lock_guard lock(mutex_);
      closed_ = true;
    }
    work_.notify_all();
  }

  void Finished(Frame frame) {
    {
      const std::lock_guard lock(mutex_);
      done_.emplace(frame.index, std::move(frame));
    }
    result_.notify_one();
  }

  void Failed(std::exception_ptr error) {
    {
      const std::lock_guard lock(mutex_);
      if (!error_) error_ = error;
      closed_ = true;
    }
    work_.notify_all();
    result_.notify_all();
  }

  // A frame done with, or a new one.
  Frame Spare() {
    const std::lock_guard lock(mutex_);
    if (spare_.empty()) return {};
    Frame frame = std::move(spare_.back());
    spare_.pop_back();
    return frame;
  }

  void Recycle(Frame frame) {
    const std::lock_guard lock(mutex_);
    spare_.push_back(std::move(frame));
  }

  // The rendered frame of `index` if it is there; rethrows a worker's failure.
  bool Take(std::int64_t index, Frame& frame, std::chrono::milliseconds wait) {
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
  std::vector<Frame> spare_;
  std::exception_ptr error_;
  bool closed_ = false;
};

// Refuses, before anything is written, outputs that cannot be written or would replace an input.
void CheckOutputs(const RenderJobOptions& options, const video::FrameSource& source, video::FrameRange range) {
  video::InputFiles inputs;
  for (const std::string& file : source.Files()) inputs.Add(file);
  if (options.finisher) {
    for (const std::string& file : options.finisher->Files()) inputs.Add(file);
  }
  video::CheckOutput(options.output, inputs, range);
  if (!options.preview.empty()) video::CheckPreview(options.preview, inputs, options.output, range);
}

}  // namespace

RenderProgress RunRenderJob(EditorRenderer& renderer, const RenderJobOptions& options,
                            const std::function<void(const RenderProgress&)>& on_progress,
                            const std::function<void()>& on_idle) {
  if (options.threads < 1) throw HostError("--threads must be at least 1", ExitStatus::kUsage);
  if (options.preroll < 0) throw HostError("--preroll must be at least 0", ExitStatus::kUsage);
  video::FrameSource source(options.input);
  const video::VideoInfo& info = source.info();
  const video::FrameRange range = RequestedFrames(options.frames, info);
  // With memory, each run of frames to write starts with the frames before it, rendered for the memory alone.
  const FramePlan plan = PlanOutputFrames(options.output, options.skip_existing, range,
                                          renderer.RemembersFrames() ? options.preroll : 0, info);
  CheckOutputs(options, source, range);
  RenderProgress progress{0, plan.writes_count(), 0, ""};
  if (!plan.reading()) return progress;
  if (plan.reading()->first != 0 || plan.reading()->last != info.frame_count - 1) source.Seek(*plan.reading());
  video::FrameSink sink(options.output, info, video::SinkOptions{options.png_bits, options.skip_existing});

  FrameQueue queue;
  // Frames read and not yet written: enough to keep every worker busy, and a bound on memory
  // however much faster the effect is than decoding or encoding.
  const std::size_t most_in_flight = static_cast<std::size_t>(options.threads) * 2;
  FrameTurns turns;
  FrameTurns* in_order = renderer.RemembersFrames() ? &turns : nullptr;
  const std::optional<std::int64_t> first_write = options.on_first_frame ? plan.FirstWrite() : std::nullopt;
  const auto fail = [&](std::exception_ptr error) {
    queue.Failed(error);
    turns.Stop();
  };
  std::vector<std::thread> workers;
  for (int i = 0; i < options.threads; ++i) {
    workers.emplace_back([&] {
      Frame input;
      while (queue.Pop(input)) {
        try {
          Frame output = queue.Spare();
          renderer.Render(input, output, in_order);
          if (input.index == first_write) options.on_first_frame(input, output, info);
          if (options.finisher && plan.Writes(input.index)) options.finisher->Finish(input, output);
          queue.Finished(std::move(output));
          queue.Recycle(std::move(input));
        } catch (...) {
          fail(std::current_exception());
          return;
        }
      }
    });
  }

  const auto start = Clock::now();
  try {
    bool reading = true;
    std::deque<std::int64_t> in_flight;  // frames handed to the workers, in input order
    while (reading || !in_flight.empty()) {
      if (reading && in_flight.size() < most_in_flight) {
        Frame frame = queue.Spare();
        reading = source.Read(frame);
        if (!options.keep_going && !source.DamagedFrames().empty()) {
          source.SkipRest();
          throw video::VideoError(source.DamageReport(), video::Side::kInput);
        }
        if (reading && plan.Renders(frame.index)) {
          in_flight.push_back(frame.index);
          turns.Expect(frame.index);
          if (options.finisher && plan.Writes(frame.index)) options.finisher->Prepare(frame, info.sample_aspect);
          queue.Push(std::move(frame));
        } else {
          queue.Recycle(std::move(frame));
        }
        continue;
      }
      Frame rendered;
      if (queue.Take(in_flight.front(), rendered, std::chrono::milliseconds(50))) {
        in_flight.pop_front();
        const bool writes = plan.Writes(rendered.index);  // else pre-roll, rendered for the memory alone
        if (writes) sink.Write(rendered);
        queue.Recycle(std::move(rendered));
        if (!writes) continue;
        ++progress.done;
        progress.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        on_progress(progress);
      } else {
        on_idle();
      }
    }
    if (progress.done == 0) throw video::VideoError(source.DamageReport(), video::Side::kInput);
  } catch (...) {
    fail(std::current_exception());
    for (std::thread& worker : workers) worker.join();
    throw;
  }
  queue.Close();
  for (std::thread& worker : workers) worker.join();
  video::EndIfStopping();  // a stopped render never completes its output
  sink.Finish();
  progress.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  progress.warning = source.DamageReport();
  return progress;
}

}  // namespace qm
