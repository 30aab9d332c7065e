#include "libav.h"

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

int open_local_input(const std::string& path, Input& input) {
  AVDictionary* options = local_files_only();
  AVFormatContext* context = nullptr;
  const int status = avformat_open_input(&context, file_url(path).c_str(), nullptr, &options);
  av_dict_free(&options);
  if (status < 0) return status;
  input.reset(context);
  return 0;
}

}  // namespace libav
}  // namespace qm::video
