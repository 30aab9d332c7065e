// Encodes frames into a .mov (ProRes 4444 with alpha) or .mkv (FFV1, 16-bit RGBA) clip.
#pragma once

#include <map>
#include <optional>

#include "FrameWriter.h"
#include "Libav.h"
#include "RgbaConvert.h"
#include "StagedFile.h"

namespace qm::video {

enum class ClipKind { kProResMov, kFfv1Mkv };

// The clip's metadata entry that gives the input frame its first frame was rendered from, so that
// clips of consecutive ranges can be checked to follow each other.
inline constexpr char kFirstFrameKey[] = "quillmatte_first_frame";
std::optional<std::int64_t> FirstFrameOf(const AVFormatContext& clip);

class ClipEncoder : public FrameWriter {
 public:
  ClipEncoder(const std::string& path, ClipKind kind, const VideoInfo& format);
  ~ClipEncoder() override;
  void Write(const Frame& frame) override;
  void Finish() override;

 private:
  struct Timing {
    std::int64_t pts;
    std::int64_t duration;
  };
  void Drain();

  StagedFile file_;
  VideoInfo format_;
  AVFormatContext* muxer_ = nullptr;
  AVStream* stream_ = nullptr;
  libav::Codec encoder_;
  std::optional<RgbaWriter> converter_;
  libav::PacketPtr packet_ = libav::MakePacket();
  std::optional<std::int64_t> origin_;      // first frame's start, in the stream's time base
  std::map<std::int64_t, Timing> pending_;  // by input pts: output timing of frames in the encoder
};

}  // namespace qm::video
