#include <optional>
#include <utility>

#include "display_rotation.h"
#include "frame_index.h"
#include "libav.h"
#include "rgba_convert.h"
#include "video_io.h"

extern "C" {
#include <libavutil/rational.h>
}

namespace qm::video {

namespace {

using libav::quoted;

Rational to_rational(AVRational value) { return {value.num, value.den}; }

// One opened input with its video decoder.
struct Decoding {
  libav::VideoInput opened;
  libav::Codec decoder;

  AVFormatContext* input() const { return opened.input.get(); }
  int stream() const { return opened.stream; }
  AVStream& video() const { return opened.video(); }
};

Decoding open_decoding(const std::string& path) {
  Decoding decoding{libav::open_video_input(path), nullptr};
  if (!decoding.opened.decoder) throw VideoError("no decoder for the video of " + quoted(path));
  for (unsigned i = 0; i < decoding.input()->nb_streams; ++i)
    if (static_cast<int>(i) != decoding.stream()) decoding.input()->streams[i]->discard = AVDISCARD_ALL;

  decoding.decoder.reset(avcodec_alloc_context3(decoding.opened.decoder));
  if (!decoding.decoder) throw std::bad_alloc();
  avcodec_parameters_to_context(decoding.decoder.get(), decoding.video().codecpar);
  decoding.decoder->pkt_timebase = decoding.video().time_base;
  // The host renders several frames at once; codec threads would only compete with it (and FFmpeg's
  // own threads are invisible to ThreadSanitizer, which then reports their reference counts).
  decoding.decoder->thread_count = 1;
  if (const int ready = avcodec_open2(decoding.decoder.get(), decoding.opened.decoder, nullptr); ready < 0)
    throw VideoError("cannot decode " + quoted(path) + ": " + libav::error_text(ready));
  return decoding;
}

AVRational frame_rate_of(AVFormatContext& input, AVStream& video) {
  AVRational rate = video.avg_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) rate = av_guess_frame_rate(&input, &video, nullptr);
  if (rate.num <= 0 || rate.den <= 0) rate = {25, 1};
  return rate;
}

}  // namespace

struct FrameSource::Impl {
  std::string path;
  VideoInfo info;
  FrameIndex index;

  Decoding decoding;
  libav::PacketPtr packet = libav::make_packet();
  libav::FramePtr picture = libav::make_frame();
  RgbaReader converter;
  int quarter_turns = 0;  // clockwise, to show the pictures upright
  Frame as_stored;        // a picture before it is turned upright

  FrameRange range;
  std::int64_t next = 0;             // index of the next frame to hand out
  std::int64_t decoded_in_order = 0;  // frames decoded since the start (untimed inputs)
  bool fresh = true;                  // nothing decoded since opening
  bool check_landing = false;         // a seek was made: the first frame must not be past `next`
  int steps_back = 0;                 // key frames to go back before the target when seeking

  explicit Impl(const std::string& input);

  bool decode_next();
  std::int64_t place(const AVFrame& decoded);
  void restart();
  void reopen();
};

FrameSource::Impl::Impl(const std::string& input) : path(input), decoding(open_decoding(input)) {
  {
    AVStream& video = decoding.video();
    const AVRational rate = frame_rate_of(*decoding.input(), video);
    const std::int64_t nominal = std::max<std::int64_t>(1, av_rescale_q(1, av_inv_q(rate), video.time_base));
    index = FrameIndex::scan(*decoding.input(), decoding.stream(), nominal, path);
    info = {video.codecpar->width, video.codecpar->height, 0, to_rational(rate), to_rational(video.time_base)};
    quarter_turns = upright_quarter_turns(video);
    if (quarter_turns % 2 == 1) std::swap(info.width, info.height);
  }
  if (index.count() == 0) throw VideoError(quoted(path) + " holds no video frames");
  if (info.width <= 0 || info.height <= 0) throw VideoError(quoted(path) + " does not decode to a picture");
  // Where frames depend on others, start one key frame earlier: leading frames of an open group
  // of pictures refer to the group before.
  steps_back = index.all_key_frames() ? 0 : 1;

  // Make sure the input really decodes before anyone relies on it, and start counting at the first
  // frame the decoder shows (a stream cut before a key frame opens with frames it cannot decode).
  reopen();
  if (!decode_next()) throw VideoError(quoted(path) + " does not decode to any frame");
  if (index.timed()) index.drop_leading(place(*picture));
  reopen();

  info.frame_count = index.count();
  range = {0, info.frame_count - 1};
}

void FrameSource::Impl::reopen() {
  decoding = open_decoding(path);
  decoded_in_order = 0;
  fresh = true;
  check_landing = false;
}

bool FrameSource::Impl::decode_next() {
  for (;;) {
    const int received = avcodec_receive_frame(decoding.decoder.get(), picture.get());
    if (received == 0) {
      fresh = false;
      return true;
    }
    if (received == AVERROR_EOF) return false;
    if (received != AVERROR(EAGAIN))
      throw VideoError("frame " + std::to_string(next) + " of " + quoted(path) +
                       " does not decode: " + libav::error_text(received));

    const int read = av_read_frame(decoding.input(), packet.get());
    if (read == AVERROR_EOF) {
      avcodec_send_packet(decoding.decoder.get(), nullptr);
      continue;
    }
    if (read < 0) throw VideoError("cannot read " + quoted(path) + ": " + libav::error_text(read));
    if (packet->stream_index == decoding.stream()) {
      const int sent = avcodec_send_packet(decoding.decoder.get(), packet.get());
      if (sent < 0)
        throw VideoError("frame " + std::to_string(next) + " of " + quoted(path) +
                         " does not decode: " + libav::error_text(sent));
    }
    av_packet_unref(packet.get());
  }
}

std::int64_t FrameSource::Impl::place(const AVFrame& decoded) {
  if (!index.timed()) return decoded_in_order++;
  const std::int64_t pts = decoded.pts != AV_NOPTS_VALUE ? decoded.pts : decoded.best_effort_timestamp;
  if (pts < index.pts_of(0)) return -1;  // before the first frame shown from the start: not counted
  const std::optional<std::int64_t> frame = index.frame_at(pts);
  if (!frame)
    throw VideoError(quoted(path) + " decodes a frame at time " + std::to_string(pts) +
                     " that its packets do not list");
  return *frame;
}

// Positions decoding so that frame `next` comes out exactly as in a decode from the start.
void FrameSource::Impl::restart() {
  const std::optional<std::int64_t> point = index.seek_point(next, steps_back);
  if (!point) {
    if (!fresh) reopen();
    return;
  }
  if (av_seek_frame(decoding.input(), decoding.stream(), *point, AVSEEK_FLAG_BACKWARD) < 0) {
    reopen();
    return;
  }
  avcodec_flush_buffers(decoding.decoder.get());
  fresh = false;
  check_landing = true;
}

FrameSource::FrameSource(const std::string& input) : impl_(std::make_unique<Impl>(input)) {}
FrameSource::~FrameSource() = default;

const VideoInfo& FrameSource::info() const { return impl_->info; }

void FrameSource::seek(FrameRange range) {
  Impl& s = *impl_;
  if (range.first < 0 || range.first > range.last || range.last >= s.info.frame_count)
    throw VideoError("frames " + std::to_string(range.first) + "-" + std::to_string(range.last) +
                     " are outside " + quoted(s.path) + ", which has frames 0-" +
                     std::to_string(s.info.frame_count - 1));
  s.range = range;
  s.next = range.first;
  s.restart();
}

bool FrameSource::read(Frame& frame) {
  Impl& s = *impl_;
  while (s.next <= s.range.last) {
    const bool decoded = s.decode_next();
    const std::int64_t placed = decoded ? s.place(*s.picture) : s.info.frame_count;
    if (s.check_landing) {
      if (placed > s.next) {  // the seek landed past the target: start further back
        ++s.steps_back;
        s.restart();
        continue;
      }
      s.check_landing = false;
    }
    if (!decoded) return false;
    if (placed < s.next) continue;
    if (placed > s.next)
      throw VideoError("frame " + std::to_string(s.next) + " of " + quoted(s.path) + " does not decode");

    if (s.quarter_turns == 0) {
      frame.resize(s.info.width, s.info.height);
      s.converter.convert(*s.picture, frame);
    } else {
      const bool sideways = s.quarter_turns % 2 == 1;
      s.as_stored.resize(sideways ? s.info.height : s.info.width, sideways ? s.info.width : s.info.height);
      s.converter.convert(*s.picture, s.as_stored);
      turn_clockwise(s.as_stored, s.quarter_turns, frame);
    }
    frame.index = placed;
    frame.pts = s.index.pts_of(placed);
    frame.duration = s.index.duration_of(placed);
    s.next = placed + 1;
    return true;
  }
  return false;
}

}  // namespace qm::video
