#include <climits>
#include <filesystem>
#include <optional>
#include <set>
#include <utility>

#include "DisplayRotation.h"
#include "FrameIndex.h"
#include "Libav.h"
#include "PictureSize.h"
#include "RgbaConvert.h"
#include "SequenceNames.h"
#include "TiffColours.h"
#include "VideoIO.h"

extern "C" {
#include <libavutil/rational.h>
}

namespace qm::video {

namespace {

Rational ToRational(AVRational value) { return {value.num, value.den}; }

// In lowest terms; square when unknown.
Rational SampleAspectOf(AVRational stated) {
  if (stated.num <= 0 || stated.den <= 0) return {1, 1};
  av_reduce(&stated.num, &stated.den, stated.num, stated.den, INT_MAX);
  return ToRational(stated);
}

// One opened input with its video decoder.
struct Decoding {
  libav::VideoInput opened;
  libav::Codec decoder;

  AVFormatContext* input() const { return opened.input.get(); }
  int stream() const { return opened.stream; }
  AVStream& video() const { return opened.video(); }
};

Decoding OpenDecoding(const std::string& path) {
  Decoding decoding{libav::OpenVideoInput(path), nullptr};
  if (!decoding.opened.decoder) {
    const AVCodecID codec = decoding.video().codecpar->codec_id;
    if (codec == AV_CODEC_ID_NONE)
      throw VideoError(libav::Quoted(path) + " is truncated or damaged: its kind of video cannot be read");
    throw VideoError("this FFmpeg has no decoder for the " + std::string(avcodec_get_name(codec)) + " video of " +
                     libav::Quoted(path));
  }
  for (unsigned i = 0; i < decoding.input()->nb_streams; ++i)
    if (static_cast<int>(i) != decoding.stream()) decoding.input()->streams[i]->discard = AVDISCARD_ALL;

  decoding.decoder.reset(avcodec_alloc_context3(decoding.opened.decoder));
  if (!decoding.decoder) throw std::bad_alloc();
  avcodec_parameters_to_context(decoding.decoder.get(), decoding.video().codecpar);
  decoding.decoder->pkt_timebase = decoding.video().time_base;
  decoding.decoder->max_pixels = kLargestPictureSide * kLargestPictureSide;
  // The host renders several frames at once; codec threads would only compete with it (and FFmpeg's
  // own threads are invisible to ThreadSanitizer, which then reports their reference counts).
  decoding.decoder->thread_count = 1;
  if (const int ready = avcodec_open2(decoding.decoder.get(), decoding.opened.decoder, nullptr); ready < 0)
    throw VideoError("cannot decode " + libav::Quoted(path) + ": " + libav::ErrorText(ready));
  return decoding;
}

AVRational FrameRateOf(AVFormatContext& input, AVStream& video) {
  AVRational rate = video.avg_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) rate = av_guess_frame_rate(&input, &video, nullptr);
  if (rate.num <= 0 || rate.den <= 0) rate = {25, 1};
  return rate;
}

// The number of the first image of a sequence, looked for as FFmpeg does (0 to 4).
std::optional<std::int64_t> FirstImageNumber(const std::string& pattern) {
  for (std::int64_t number = 0; number <= 4; ++number)
    if (std::filesystem::exists(SequenceFileName(pattern, number))) return number;
  return std::nullopt;
}

// Whether images of the sequence numbered after `last` exist (beyond a gap, where FFmpeg stops).
bool ImagesFollow(const std::string& pattern, std::int64_t last) {
  const std::filesystem::path path(pattern);
  const SequenceNames names(path.filename().string());
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator(path.has_parent_path() ? path.parent_path() : ".", error))
    if (names.NumberOf(entry.path().filename().string()).value_or(-1) > last) return true;
  return false;
}

bool DamagedPicture(const AVFrame& picture) {
  return picture.decode_error_flags != 0 || (picture.flags & AV_FRAME_FLAG_CORRUPT) != 0;
}

// "2-5, 8" for frames 2, 3, 4, 5 and 8.
std::string FrameList(const std::set<std::int64_t>& frames) {
  std::string text;
  for (auto run = frames.begin(); run != frames.end();) {
    auto last = run;
    while (std::next(last) != frames.end() && *std::next(last) == *last + 1) ++last;
    text += (text.empty() ? "" : ", ") + std::to_string(*run) + (last != run ? "-" + std::to_string(*last) : "");
    run = std::next(last);
  }
  return text;
}

}  // namespace

struct FrameSource::Impl {
  std::string path;
  std::optional<PixelLimit> limit;
  std::optional<std::int64_t> first_image;  // of an image sequence
  VideoInfo info;
  FrameIndex index;
  std::int64_t present = 0;  // frames the input holds; those after, up to info.frame_count, are missing

  Decoding decoding;
  libav::PacketPtr packet = libav::MakePacket();
  libav::FramePtr picture = libav::MakeFrame();
  RgbaReader converter;
  Orientation upright;  // the track's, or its first picture's: what info()'s size is
  Frame as_stored;      // a picture before it is shown upright

  FrameRange range;
  std::int64_t next = 0;              // index of the next frame to hand out
  std::int64_t decoded_in_order = 0;  // frames decoded since the start (untimed inputs)
  bool fresh = true;                  // nothing decoded since opening
  bool draining = false;              // the end of the input was sent to the decoder
  bool check_landing = false;         // a seek was made: the first frame must not be past `next`
  int steps_back = 0;                 // key frames to go back before the target when seeking
  std::set<std::int64_t> damaged;     // frames of the range that are missing or do not decode

  Impl(const std::string& input, std::optional<PixelLimit> pixel_limit);

  void CheckSize(PictureSize size, const std::string& file) const;
  Decoding OpenChecked();
  std::int64_t MissingFrames() const;
  std::string FileOf(std::int64_t frame) const;
  bool DecodeNext();
  std::int64_t Place(const AVFrame& decoded);
  void MarkDamaged(std::int64_t first, std::int64_t last);
  bool Advance(Frame* frame);
  void Restart();
  void Reopen();
};

FrameSource::Impl::Impl(const std::string& input, std::optional<PixelLimit> pixel_limit)
    : path(input),
      limit(std::move(pixel_limit)),
      first_image(IsSequenceInput(input) ? FirstImageNumber(input) : std::nullopt),
      decoding(OpenChecked()) {
  std::int64_t nominal = 1;
  {
    AVStream& video = decoding.video();
    const AVRational rate = FrameRateOf(*decoding.input(), video);
    nominal = std::max<std::int64_t>(1, av_rescale_q(1, av_inv_q(rate), video.time_base));
    index = FrameIndex::Scan(*decoding.input(), decoding.stream(), nominal);
    info = {video.codecpar->width, video.codecpar->height, 0, ToRational(rate), ToRational(video.time_base)};
    upright = UprightOrientation(video);
  }
  if (first_image && (index.read_error() != 0 || ImagesFollow(path, *first_image + index.count() - 1))) {
    const std::string file = FileOf(index.count());
    if (!std::filesystem::exists(file))
      throw VideoError(libav::Quoted(file) + " is missing from the sequence " + libav::Quoted(path));
    throw VideoError("cannot read " + libav::Quoted(file) + ": " + libav::ErrorText(index.read_error()));
  }
  if (index.count() == 0) throw VideoError(libav::Quoted(path) + " holds no video frames");
  if (info.width <= 0 || info.height <= 0) throw VideoError(libav::Quoted(path) + " does not decode to a picture");
  CheckSize({info.width, info.height}, path);
  const std::int64_t missing = MissingFrames();
  // Where frames depend on others, start one key frame earlier: leading frames of an open group
  // of pictures refer to the group before.
  steps_back = index.AllKeyFrames() ? 0 : 1;

  // Make sure the input really decodes before anyone relies on it, and start counting at the first
  // frame the decoder shows (a stream cut before a key frame opens with frames it cannot decode).
  Reopen();
  range = {0, index.count() - 1};
  if (!DecodeNext()) throw VideoError(libav::Quoted(path) + " does not decode to any frame");
  if (index.timed()) index.DropLeading(Place(*picture));
  upright = UprightOrientation(*picture).value_or(upright);
  info.sample_aspect = SampleAspectOf(av_guess_sample_aspect_ratio(decoding.input(), &decoding.video(), picture.get()));
  if (upright.Sideways()) {
    std::swap(info.width, info.height);
    std::swap(info.sample_aspect.num, info.sample_aspect.den);
  }
  Reopen();
  damaged.clear();

  present = index.count();
  info.frame_count = present + missing;
  range = {0, info.frame_count - 1};
}

void FrameSource::Impl::CheckSize(PictureSize size, const std::string& file) const {
  CheckPictureSize(size, file);
  if (limit) CheckPixelLimit(size, file, *limit);
}

// Opens the input after checking the size and colours its first picture states, before anything
// decodes it.
Decoding FrameSource::Impl::OpenChecked() {
  const std::string file = FileOf(0);
  if (const std::optional<PictureSize> stated = StatedPictureSize(file)) CheckSize(*stated, file);
  CheckTiffColours(file);
  return OpenDecoding(path);
}

// Frames lost at the end: those the container states beyond the packets found, or, when it
// states nothing, at least the frame where reading failed.
std::int64_t FrameSource::Impl::MissingFrames() const {
  AVStream& video = decoding.video();
  const std::int64_t nominal =
      std::max<std::int64_t>(1, av_rescale_q(1, av_inv_q({info.frame_rate.num, info.frame_rate.den}), video.time_base));
  const std::int64_t undelivered = index.Undelivered(*decoding.input(), video, nominal);
  return undelivered > 0 || index.read_error() == 0 ? undelivered : 1;
}

std::string FrameSource::Impl::FileOf(std::int64_t frame) const {
  return first_image ? SequenceFileName(path, *first_image + frame) : path;
}

void FrameSource::Impl::Reopen() {
  decoding = OpenDecoding(path);
  decoded_in_order = 0;
  fresh = true;
  draining = false;
  check_landing = false;
}

// The next picture the decoder shows; false at the end. Packets that do not decode are passed over
// (their frames never come out), and reading stops where the input cannot be read further.
bool FrameSource::Impl::DecodeNext() {
  for (;;) {
    const int received = avcodec_receive_frame(decoding.decoder.get(), picture.get());
    if (received == 0) {
      fresh = false;
      return true;
    }
    // At the end, or a picture that failed while the decoder empties: nothing more comes. A picture
    // that failed before: go on with the next packet.
    if (received == AVERROR_EOF || draining) return false;

    const int read = av_read_frame(decoding.input(), packet.get());
    if (read < 0) {
      avcodec_send_packet(decoding.decoder.get(), nullptr);
      draining = true;
      continue;
    }
    if (packet->stream_index == decoding.stream()) {
      const AVCodecID codec = decoding.video().codecpar->codec_id;
      if (codec == AV_CODEC_ID_PNG || codec == AV_CODEC_ID_TIFF) {
        const std::optional<std::int64_t> frame = index.timed() ? index.FrameAt(packet->pts) : std::nullopt;
        const std::string file = FileOf(frame.value_or(0));
        const auto size = static_cast<std::size_t>(packet->size);
        if (const std::optional<PictureSize> stated = StatedPictureSize(packet->data, size)) CheckSize(*stated, file);
        if (codec == AV_CODEC_ID_TIFF) CheckTiffColours(packet->data, size, file);
      }
      avcodec_send_packet(decoding.decoder.get(), packet.get());
    }
    av_packet_unref(packet.get());
  }
}

std::int64_t FrameSource::Impl::Place(const AVFrame& decoded) {
  if (!index.timed()) return decoded_in_order++;
  const std::int64_t pts = decoded.pts != AV_NOPTS_VALUE ? decoded.pts : decoded.best_effort_timestamp;
  if (pts < index.PtsOf(0)) return -1;  // before the first frame shown from the start: not counted
  const std::optional<std::int64_t> frame = index.FrameAt(pts);
  if (!frame)
    throw VideoError(libav::Quoted(path) + " is damaged: it decodes a frame at time " + std::to_string(pts) +
                     " that its packets do not list");
  return *frame;
}

void FrameSource::Impl::MarkDamaged(std::int64_t first, std::int64_t last) {
  for (std::int64_t frame = std::max(first, range.first); frame <= std::min(last, range.last); ++frame)
    damaged.insert(frame);
}

// Positions decoding so that frame `next` comes out exactly as in a decode from the start.
void FrameSource::Impl::Restart() {
  const std::optional<std::int64_t> point = index.SeekPoint(next, steps_back);
  if (!point) {
    if (!fresh) Reopen();
    return;
  }
  if (av_seek_frame(decoding.input(), decoding.stream(), *point, AVSEEK_FLAG_BACKWARD) < 0) {
    Reopen();
    return;
  }
  avcodec_flush_buffers(decoding.decoder.get());
  draining = false;
  fresh = false;
  check_landing = true;
}

// Moves to the next frame of the range that decodes, into `frame` unless that is null; false at
// the range's end. Frames passed over are marked damaged.
bool FrameSource::Impl::Advance(Frame* frame) {
  while (next <= range.last) {
    if (next >= present) {
      MarkDamaged(next, range.last);
      next = range.last + 1;
      break;
    }
    const bool decoded = DecodeNext();
    const std::int64_t placed = decoded ? Place(*picture) : present;
    if (check_landing) {
      if (placed > next) {  // the seek landed past the target: start further back
        ++steps_back;
        Restart();
        continue;
      }
      check_landing = false;
    }
    if (placed < next) continue;
    MarkDamaged(next, placed - 1);  // frames the decoder did not show
    if (!decoded) {
      next = present;
      continue;
    }
    next = placed + 1;
    if (placed > range.last) continue;
    if (DamagedPicture(*picture)) {
      MarkDamaged(placed, placed);
      continue;
    }
    if (frame) {
      // Each picture as its own tag shows it (photos of a sequence may differ), at info()'s size.
      const Orientation shown = UprightOrientation(*picture).value_or(upright);
      if (shown.AsStored()) {
        frame->Resize(info.width, info.height);
        converter.Convert(*picture, *frame);
      } else {
        as_stored.Resize(shown.Sideways() ? info.height : info.width, shown.Sideways() ? info.width : info.height);
        converter.Convert(*picture, as_stored);
        ShowUpright(as_stored, shown, *frame);
      }
      frame->index = placed;
      frame->pts = index.PtsOf(placed);
      frame->duration = index.DurationOf(placed);
    }
    return true;
  }
  return false;
}

FrameSource::FrameSource(const std::string& input, std::optional<PixelLimit> limit)
    : impl_(std::make_unique<Impl>(input, std::move(limit))) {}
FrameSource::~FrameSource() = default;

const VideoInfo& FrameSource::info() const { return impl_->info; }

std::vector<std::string> FrameSource::Files() const {
  const Impl& s = *impl_;
  if (!s.first_image) return {s.path};
  std::vector<std::string> names;
  for (std::int64_t frame = 0; frame < s.present; ++frame) names.push_back(s.FileOf(frame));
  return names;
}

void FrameSource::Seek(FrameRange range) {
  Impl& s = *impl_;
  if (range.first < 0 || range.first > range.last || range.last >= s.info.frame_count)
    throw VideoError("frames " + std::to_string(range.first) + "-" + std::to_string(range.last) + " are outside " +
                     libav::Quoted(s.path) + ", which has frames 0-" + std::to_string(s.info.frame_count - 1));
  s.range = range;
  s.next = range.first;
  s.damaged.clear();
  if (range.first < s.present) s.Restart();
}

std::optional<std::int64_t> FrameSource::PtsOf(std::int64_t index) const {
  if (index < 0 || index >= impl_->present) return std::nullopt;
  return impl_->index.PtsOf(index);
}

bool FrameSource::Read(Frame& frame) { return impl_->Advance(&frame); }

void FrameSource::SkipRest() {
  while (impl_->Advance(nullptr)) {
  }
}

std::vector<std::int64_t> FrameSource::DamagedFrames() const { return {impl_->damaged.begin(), impl_->damaged.end()}; }

std::string FrameSource::DamageReport() const {
  const std::set<std::int64_t>& damaged = impl_->damaged;
  if (damaged.empty()) return "";
  if (damaged.size() == 1)
    return "frame " + FrameList(damaged) + " of " + libav::Quoted(impl_->path) + " is missing or does not decode";
  return "frames " + FrameList(damaged) + " of " + libav::Quoted(impl_->path) + " are missing or do not decode";
}

}  // namespace qm::video
