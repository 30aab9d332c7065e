// The preview sheet of a render: frame | matte | keyed frame over a checkerboard (or the finished
// shot), of the first frame the render writes, made from the effect's one render of it.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "finish/FrameFinisher.h"
#include "video/VideoIO.h"

namespace qm {

class RenderPreview {
 public:
  // `finishing` is the render's (its grey_matte: the effect outputs the matte alone).
  explicit RenderPreview(const FinishOptions& finishing);

  // Takes the first frame the render writes and the effect's output for it (RenderJobOptions'
  // on_first_frame); any thread.
  void Take(const video::Frame& input, const video::Frame& rendered, const video::VideoInfo& info);

  // Writes the sheet as a PNG; throws HostError (input) when no frame was taken.
  void Write(const std::string& path) const;

 private:
  struct Sheet {
    video::Frame frame;
    video::Frame matte;
    video::Frame keyed;
  };
  FinishOptions finishing_;
  FrameFinisher keyed_finisher_;  // the render's finishing, on the keyed frame
  mutable std::mutex mutex_;
  std::optional<Sheet> sheet_;
};

}  // namespace qm
