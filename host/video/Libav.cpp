/*
 * Opens local media through FFmpeg and turns its failures into VideoErrors that name the path.
 * OpenVideoInput checks sizes in stages, from the raw header bytes, then the opened container,
 * then the probed streams, so that an oversized picture is refused as early as its size is known.
 * The option dictionaries made here are raw pointers: each is freed straight after the call it was
 * made for, before any status is turned into an exception.
 */
#include "Libav.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <new>
#include <optional>
#include <vector>

#include "LiveTempFiles.h"
#include "PictureSize.h"
#include "SequenceNames.h"
#include "VideoIO.h"

namespace qm::video {

void QuietFfmpegLog() { av_log_set_level(AV_LOG_QUIET); }

namespace libav {

std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

FramePtr MakeFrame() {
  FramePtr frame(av_frame_alloc());
  if (!frame) throw std::bad_alloc();
  return frame;
}

PacketPtr MakePacket() {
  PacketPtr packet(av_packet_alloc());
  if (!packet) throw std::bad_alloc();
  return packet;
}

AVDictionary* LocalFilesOnly() {
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  return options;
}

std::string FileUrl(const std::string& path) { return "file:" + path; }

// The callback returns nothing, so the libav status leaves it through `opened`. A failed open does
// not throw; the caller has to test the returned value.
int OpenLiveTempForWriting(AVIOContext** io, const std::string& path) {
  int opened = 0;
  ReopenLiveTempFile(path, [&] {
    AVDictionary* options = LocalFilesOnly();
    opened = avio_open2(io, FileUrl(path).c_str(), AVIO_FLAG_WRITE, nullptr, &options);
    av_dict_free(&options);
  });
  return opened;
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// The cast to unsigned char matters because std::tolower is undefined for negative values, which
// bytes of UTF-8 names can be. "A.MOV" gives ".mov"; a name that is just ".png" gives "", since a
// leading dot starts no extension.
std::string LowerExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

namespace {

// An input FFmpeg refuses as invalid: a file that starts as a known format is damaged; others are
// not video at all.
VideoError InvalidInput(const std::string& path) {
  AVIOContext* io = nullptr;
  AVDictionary* options = LocalFilesOnly();
  const int opened = avio_open2(&io, FileUrl(path).c_str(), AVIO_FLAG_READ, nullptr, &options);
  av_dict_free(&options);
  const AVInputFormat* format = nullptr;
  // Probing looks at the content, so a damaged .mov is told from a text file renamed to .mov.
  const bool known = opened >= 0 && av_probe_input_buffer2(io, &format, nullptr, nullptr, 0, 0) >= 0 && format;
  if (io) avio_closep(&io);
  if (known) return VideoError(Quoted(path) + " is truncated or damaged");
  return VideoError(Quoted(path) + " is not a video or image that FFmpeg can read");
}

// Refuses pictures beyond the largest size while only their headers have been read.
void CheckVideoSizes(const AVFormatContext& input, const std::string& path) {
  for (unsigned i = 0; i < input.nb_streams; ++i) {
    const AVCodecParameters& codec = *input.streams[i]->codecpar;
    // Streams whose size is still 0 are passed over here. They are caught by the second call,
    // after probing has filled in more parameters.
    if (codec.codec_type == AVMEDIA_TYPE_VIDEO && codec.width > 0 && codec.height > 0)
      CheckPictureSize({codec.width, codec.height}, path);
  }
}

}  // namespace

VideoInput OpenVideoInput(const std::string& path) {
  // A file that cannot be read states no size, so its error comes from avformat_open_input below.
  if (const std::optional<PictureSize> stated = StatedPictureSize(path)) CheckPictureSize(*stated, path);
  VideoInput opened;
  // A file named like a pattern is read as itself, not as an image sequence. Asked before the
  // options are made: a pattern that names every frame alike throws.
  const bool literal_name = !IsSequenceInput(path) && IsSequencePattern(path);
  AVDictionary* options = LocalFilesOnly();
  if (literal_name) av_dict_set(&options, "pattern_type", "none", 0);
  AVFormatContext* context = nullptr;
  const int status = avformat_open_input(&context, FileUrl(path).c_str(), nullptr, &options);
  av_dict_free(&options);
  if (status == AVERROR_INVALIDDATA) throw InvalidInput(path);
  if (status < 0) throw VideoError("cannot open " + Quoted(path) + ": " + ErrorText(status));
  // Owned from here on, so that the throws below close the input.
  opened.input.reset(context);
  CheckVideoSizes(*context, path);
  // Probing decodes a picture: never one larger than the largest accepted.
  std::vector<AVDictionary*> probe_options(context->nb_streams, nullptr);
  // One dictionary per stream, as avformat_find_stream_info expects; the limit is 30000 x 30000 =
  // 900,000,000 pixels.
  for (AVDictionary*& stream_options : probe_options)
    av_dict_set_int(&stream_options, "max_pixels", kLargestPictureSide * kLargestPictureSide, 0);
  const int info = avformat_find_stream_info(context, probe_options.data());
  for (AVDictionary*& stream_options : probe_options) av_dict_free(&stream_options);
  if (info < 0) throw VideoError("cannot read " + Quoted(path) + ": " + ErrorText(info));
  CheckVideoSizes(*context, path);
  opened.stream = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, &opened.decoder, 0);
  // A stream exists but has no decoder. The second search asks for none, so the caller still
  // learns which stream it is, with a null decoder.
  if (opened.stream == AVERROR_DECODER_NOT_FOUND) {
    opened.stream = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    opened.decoder = nullptr;
  }
  if (opened.stream < 0) throw VideoError(Quoted(path) + " holds no video");
  return opened;
}

}  // namespace libav
}  // namespace qm::video
