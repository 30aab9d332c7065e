/*
 * Wraps the FFmpeg calls shared by reading and writing: owned allocation, error text, and opening
 * files through the file protocol only. Opening an input checks the picture size in stages, first
 * as stated by the file, then from the container's headers, then after probing, so that each step
 * runs only on sizes the one before accepted. Failures to open an input become VideoError, while
 * opening for writing hands back FFmpeg's status.
 */
#include "libav.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <new>
#include <optional>
#include <vector>

#include "live_temp_files.h"
#include "picture_size.h"
#include "sequence_names.h"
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

// The caller owns the dictionary and frees it even after passing it to an open call, since FFmpeg
// leaves the entries it did not use in it.
AVDictionary* local_files_only() {
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  return options;
}

// The explicit scheme keeps a name with a colon, such as a:b.mov, from being parsed as a protocol
// called a.
std::string file_url(const std::string& path) { return "file:" + path; }

// The callback returns nothing, so the status leaves through a captured variable; it is negative
// on failure, and no exception is thrown for it here.
int open_live_temp_for_writing(AVIOContext** io, const std::string& path) {
  int opened = 0;
  reopen_live_temp_file(path, [&] {
    AVDictionary* options = local_files_only();
    opened = avio_open2(io, file_url(path).c_str(), AVIO_FLAG_WRITE, nullptr, &options);
    av_dict_free(&options);
  });
  return opened;
}

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

std::string lower_extension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  // The cast target is unsigned because std::tolower is undefined for negative values, which plain
  // char gives for bytes above 127.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

namespace {

// An input FFmpeg refuses as invalid: a file that starts as a known format is damaged; others are
// not video at all.
VideoError invalid_input(const std::string& path) {
  // A failed avformat_open_input has already freed its context, so the file is opened again just
  // to probe whether its content matches a known format.
  AVIOContext* io = nullptr;
  AVDictionary* options = local_files_only();
  const int opened = avio_open2(&io, file_url(path).c_str(), AVIO_FLAG_READ, nullptr, &options);
  av_dict_free(&options);
  const AVInputFormat* format = nullptr;
  const bool known = opened >= 0 && av_probe_input_buffer2(io, &format, nullptr, nullptr, 0, 0) >= 0 && format;
  if (io) avio_closep(&io);
  if (known) return VideoError(quoted(path) + " is truncated or damaged");
  return VideoError(quoted(path) + " is not a video or image that FFmpeg can read");
}

// Refuses pictures beyond the largest size while only their headers have been read.
void check_video_sizes(const AVFormatContext& input, const std::string& path) {
  for (unsigned i = 0; i < input.nb_streams; ++i) {
    const AVCodecParameters& codec = *input.streams[i]->codecpar;
    // Streams without a size yet are passed over here; the second call, after probing, sees what
    // was filled in since.
    if (codec.codec_type == AVMEDIA_TYPE_VIDEO && codec.width > 0 && codec.height > 0)
      check_picture_size({codec.width, codec.height}, path);
  }
}

}  // namespace

VideoInput open_video_input(const std::string& path) {
  if (const std::optional<PictureSize> stated = stated_picture_size(path)) check_picture_size(*stated, path);
  VideoInput opened;
  // A file named like a pattern is read as itself, not as an image sequence. Asked before the
  // options are made: a pattern that names every frame alike throws.
  const bool literal_name = !is_sequence_input(path) && is_sequence_pattern(path);
  AVDictionary* options = local_files_only();
  if (literal_name) av_dict_set(&options, "pattern_type", "none", 0);
  AVFormatContext* context = nullptr;
  const int status = avformat_open_input(&context, file_url(path).c_str(), nullptr, &options);
  av_dict_free(&options);
  if (status == AVERROR_INVALIDDATA) throw invalid_input(path);
  if (status < 0) throw VideoError("cannot open " + quoted(path) + ": " + error_text(status));
  // Ownership moves only now because a failed open leaves no context to own. From here on, a throw
  // releases the input through `opened`.
  opened.input.reset(context);
  check_video_sizes(*context, path);
  // Probing decodes a picture: never one larger than the largest accepted.
  std::vector<AVDictionary*> probe_options(context->nb_streams, nullptr);
  // FFmpeg expects one dictionary per stream that exists before the call. Probing may add streams,
  // so the freeing loop goes by the vector's size and not by nb_streams.
  for (AVDictionary*& stream_options : probe_options)
    av_dict_set_int(&stream_options, "max_pixels", kLargestPictureSide * kLargestPictureSide, 0);
  const int info = avformat_find_stream_info(context, probe_options.data());
  for (AVDictionary*& stream_options : probe_options) av_dict_free(&stream_options);
  if (info < 0) throw VideoError("cannot read " + quoted(path) + ": " + error_text(info));
  check_video_sizes(*context, path);
  opened.stream = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, &opened.decoder, 0);
  // The first search accepts only streams that have a decoder. Searching again without that demand
  // lets the caller tell a video it cannot decode (null decoder) from a file with no video.
  if (opened.stream == AVERROR_DECODER_NOT_FOUND) {
    opened.stream = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    opened.decoder = nullptr;
  }
  if (opened.stream < 0) throw VideoError(quoted(path) + " holds no video");
  return opened;
}

}  // namespace libav
}  // namespace qm::video
