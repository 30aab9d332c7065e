// A whole render: frames read from the input, rendered on several threads through the effect,
// written in order to the output. When the effect remembers frames (temporal memory), its
// commands for the frames come strictly in frame order, one frame at a time, whatever the number
// of threads (reading, converting and writing frames still overlap), and a range starts with a
// pre-roll: frames before it rendered and thrown away, so that its first frame has a memory.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "finish/FrameFinisher.h"
#include "render/EditorRenderer.h"
#include "video/VideoIO.h"

namespace qm {

// Frames of pre-roll before a range when the effect remembers frames, chosen from the README's
// table: with 16 the range's mattes are within 1e-3 (mean absolute difference) of the whole render's.
inline constexpr int kDefaultPreroll = 16;

struct RenderJobOptions {
  std::string input;
  std::string output;
  std::optional<video::FrameRange> frames;  // all frames when absent
  int threads = 1;                          // frames in flight at once
  int png_bits = 8;
  std::string preview;                // a preview sheet the caller writes afterwards; checked with the output
  bool keep_going = false;            // render the frames that decode when others are missing or damaged
  int preroll = kDefaultPreroll;      // with memory: frames rendered before the range
  bool skip_existing = false;         // PNG sequences: frames already written are kept, each new one kept once written
  FrameFinisher* finisher = nullptr;  // finishes each written frame after the effect
  // Runs once, on the thread that rendered it, with the first frame written and the effect's output
  // for it before finishing (a preview of the render is made of them).
  std::function<void(const video::Frame& input, const video::Frame& rendered, const video::VideoInfo& info)>
      on_first_frame;
};

struct RenderProgress {
  std::int64_t done = 0;
  std::int64_t total = 0;
  double seconds = 0;
  std::string warning;  // the input's missing or damaged frames, when keep_going rendered around them
};

// Renders the job. Before anything is written, the output and preview are checked (writable, of a
// known kind, none of them one of the input's files). `on_progress` runs on the calling thread
// after every written frame, and `on_idle` whenever that thread waits (the host drains its main
// queue there). Frames of the input that are missing or do not decode fail the job, naming them
// all, unless `keep_going`. Throws HostError or video::VideoError; a failed job leaves nothing
// under the output's name.
RenderProgress RunRenderJob(EditorRenderer& renderer, const RenderJobOptions& options,
                            const std::function<void(const RenderProgress&)>& on_progress,
                            const std::function<void()>& on_idle);

}  // namespace qm
