// A whole render: frames read from the input, rendered on several threads through the effect,
// written in order to the output.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "render/EditorRenderer.h"
#include "video/video_io.h"

struct RenderJobOptions {
  std::string input;
  std::string output;
  std::optional<qm::video::FrameRange> frames;  // all frames when absent
  int threads = 1;                              // frames in flight at once
  int png_bits = 8;
};

struct RenderProgress {
  std::int64_t done = 0;
  std::int64_t total = 0;
  double seconds = 0;
};

// Renders the job. `on_progress` runs on the calling thread after every written frame, and
// `on_idle` whenever that thread waits (the host drains its main queue there). Throws HostError
// or qm::video::VideoError; a failed job leaves nothing under the output's name.
RenderProgress RunRenderJob(EditorRenderer& renderer, const RenderJobOptions& options,
                            const std::function<void(const RenderProgress&)>& on_progress,
                            const std::function<void()>& on_idle);
