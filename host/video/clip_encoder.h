// Encodes frames into a .mov (ProRes 4444 with alpha) or .mkv (FFV1, 16-bit RGBA) clip.
#pragma once

#include <map>
#include <optional>

#include "frame_writer.h"
#include "libav.h"
#include "rgba_convert.h"
#include "staged_file.h"

namespace qm::video {

enum class ClipKind { ProResMov, Ffv1Mkv };

// The clip's metadata entry that gives the input frame its first frame was rendered from, so that
// clips of consecutive ranges can be checked to follow each other.
inline constexpr char kFirstFrameKey[] = "quillmatte_first_frame";
std::optional<std::int64_t> first_frame_of(const AVFormatContext& clip);

class ClipEncoder : public FrameWriter {
 public:
  ClipEncoder(const std::string& path, ClipKind kind, const VideoInfo& format);
  ~ClipEncoder() override;
  void write(const Frame& frame) override;
  void finish() override;

 private:
  struct Timing {
    std::int64_t pts;
    std::int64_t duration;
  };
  void drain();

  StagedFile file_;
  VideoInfo format_;
  AVFormatContext* muxer_ = nullptr;
  AVStream* stream_ = nullptr;
  libav::Codec encoder_;
  std::optional<RgbaWriter> converter_;
  libav::PacketPtr packet_ = libav::make_packet();
  std::optional<std::int64_t> origin_;     // first frame's start, in the stream's time base
  std::map<std::int64_t, Timing> pending_;  // by input pts: output timing of frames in the encoder
};

}  // namespace qm::video
