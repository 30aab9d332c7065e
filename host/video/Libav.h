// Owning handles and error texts for the FFmpeg objects the video layer uses.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>

namespace qm::video::libav {

struct InputCloser {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecFreer {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScalerFreer {
  void operator()(SwsContext* context) const { sws_freeContext(context); }
};

using Input = std::unique_ptr<AVFormatContext, InputCloser>;
using Codec = std::unique_ptr<AVCodecContext, CodecFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using Scaler = std::unique_ptr<SwsContext, ScalerFreer>;

// FFmpeg's text for an error code ("No such file or directory").
std::string ErrorText(int code);

FramePtr MakeFrame();
PacketPtr MakePacket();

// An opened input and its best video stream.
struct VideoInput {
  Input input;
  int stream = -1;
  const AVCodec* decoder = nullptr;  // may be null when FFmpeg has none for the stream

  AVStream& video() const { return *input->streams[stream]; }
};

// Opens a local file (or image-sequence pattern, unless a file has that very name; no other protocol
// is allowed) and finds its video stream. Throws VideoError naming `path`.
VideoInput OpenVideoInput(const std::string& path);

// Options that keep FFmpeg to local files; the caller owns and frees the dictionary.
AVDictionary* LocalFilesOnly();

// "file:" + path, so that a name containing ':' is never taken for a protocol.
std::string FileUrl(const std::string& path);

// Opens `*io` for writing the temporary file at `path`, a live one (see LiveTempFiles.h); the
// libav status.
int OpenLiveTempForWriting(AVIOContext** io, const std::string& path);

// `path` in double quotes, as messages show names.
std::string Quoted(const std::string& path);

// The extension of `path` in lower case, with its dot (".mov"), or "".
std::string LowerExtension(const std::string& path);

}  // namespace qm::video::libav
