/*
 * Applies the finishing options to each output frame in a fixed order: invert, clean edges, then
 * composite over the background. A file background is read in two stages that meet in `ready_`:
 * Prepare() stores the scaled frame under the input's index, and Finish() takes it out again.
 * `mutex_` guards that map alone. `current_` and `file_` are used without it, so calls to
 * Prepare() must not overlap.
 */
#include "finish/FrameFinisher.h"

#include <algorithm>
#include <stdexcept>

#include "core/HostError.h"
#include "finish/Compositing.h"
#include "finish/LinearBlur.h"

namespace qm {

FrameFinisher::FrameFinisher(const FinishOptions& options) : options_(options) {
  if (options_.grey_matte && (options_.background || options_.clean_edges)) {
    throw HostError("a matte alone has no colours to clean and no background to replace", ExitStatus::kUsage);
  }
  if (options_.background && options_.background->kind == BackgroundSpec::Kind::kFile) {
    file_ = std::make_unique<video::FrameSource>(options_.background->path,
                                                 video::PixelLimit{kLargestBackgroundPixels, "a background"});
    file_frames_ = file_->info().frame_count;
  }
}

FrameFinisher::~FrameFinisher() = default;

std::vector<std::string> FrameFinisher::Files() const { return file_ ? file_->Files() : std::vector<std::string>{}; }

FrameFinisher::Backdrop FrameFinisher::BackdropFor(const video::Frame& input, video::Rational input_aspect) {
  // Past the end the last frame is held: with 100 frames, input 250 wants frame 99.
  const std::int64_t wanted = std::min(input.index, file_frames_ - 1);
  // Seeks only before the first read, for a render that starts past frame 0; from then on frames
  // are reached by reading forward.
  if (!current_ && wanted > 0) file_->Seek({wanted, file_frames_ - 1});
  video::Frame frame;
  // If the file ends before `wanted`, the last frame that decoded stays in use.
  while ((!current_ || current_->index < wanted) && file_->Read(frame)) {
    current_ = std::make_shared<const video::Frame>(
        video::ScaledToCover(frame, input.width, input.height, file_->info().sample_aspect, input_aspect));
  }
  if (!current_) throw video::VideoError("no frame of the background \"" + options_.background->path + "\" decodes");
  return current_;
}

void FrameFinisher::Prepare(const video::Frame& input, video::Rational input_aspect) {
  if (!file_) return;
  Backdrop backdrop = BackdropFor(input, input_aspect);
  // Taken after the decoding and scaling, so threads in Finish() wait only for the map.
  const std::lock_guard lock(mutex_);
  ready_[input.index] = std::move(backdrop);
}

void FrameFinisher::Finish(const video::Frame& input, video::Frame& output) {
  if (options_.invert) InvertMatte(output, options_.grey_matte);
  if (options_.clean_edges) CleanEdgeColours(output);
  if (!options_.background) return;
  switch (options_.background->kind) {
    case BackgroundSpec::Kind::kColour:
      CompositeOver(output, options_.background->colour);
      break;
    case BackgroundSpec::Kind::kBlur:
      CompositeOver(output, BlurredInLinearLight(input, options_.background->radius));
      break;
    case BackgroundSpec::Kind::kFile: {
      Backdrop backdrop;
      {
        const std::lock_guard lock(mutex_);
        const auto found = ready_.find(input.index);
        if (found == ready_.end()) throw std::logic_error("frame " + std::to_string(input.index) + " was not prepared");
        backdrop = std::move(found->second);
        // Each entry serves one Finish(), which keeps the map small; a second call for the same
        // index throws.
        ready_.erase(found);
      }
      CompositeOver(output, *backdrop);
      break;
    }
  }
}

}  // namespace qm
