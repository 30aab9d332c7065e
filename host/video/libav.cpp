#include "libav.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <new>

#include "video_io.h"

namespace qm::video {

void quiet_ffmpeg_log() { av_log_set_level(AV_LOG_QUIET); }

namespace libav {

std::string error_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

FramePtr make_frame() {
  FramePtr frame(av_frame_alloc());
  if (!frame) throw std::bad_alloc();
  return frame;
}

PacketPtr make_packet() {
  PacketPtr packet(av_packet_alloc());
  if (!packet) throw std::bad_alloc();
  return packet;
}

AVDictionary* local_files_only() {
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  return options;
}

std::string file_url(const std::string& path) { return "file:" + path; }

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

std::string lower_extension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

VideoInput open_video_input(const std::string& path) {
  VideoInput opened;
  AVDictionary* options = local_files_only();
  AVFormatContext* context = nullptr;
  const int status = avformat_open_input(&context, file_url(path).c_str(), nullptr, &options);
  av_dict_free(&options);
  if (status == AVERROR_INVALIDDATA) throw VideoError(quoted(path) + " is not a video or image that FFmpeg can read");
  if (status < 0) throw VideoError("cannot open " + quoted(path) + ": " + error_text(status));
  opened.input.reset(context);
  if (const int info = avformat_find_stream_info(context, nullptr); info < 0)
    throw VideoError("cannot read " + quoted(path) + ": " + error_text(info));
  opened.stream = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, &opened.decoder, 0);
  if (opened.stream == AVERROR_DECODER_NOT_FOUND) {
    opened.stream = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    opened.decoder = nullptr;
  }
  if (opened.stream < 0) throw VideoError(quoted(path) + " holds no video");
  return opened;
}

}  // namespace libav
}  // namespace qm::video
