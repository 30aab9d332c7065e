/*
 * Turns frames into a clip through FFmpeg: Write converts a frame, sends it to the encoder and
 * drains finished packets into the muxer, and Finish flushes the encoder, writes the trailer and
 * commits the staged file. The encoder sees the input's pts, which serve as keys into pending_,
 * where each frame's output timing waits for its packet. The first Write writes the header, so it
 * must come before Finish.
 */
#include "ClipEncoder.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <cinttypes>
#include <cstdio>

#include "OutputCheck.h"

namespace qm::video {
namespace {

struct Codec {
  AVCodecID id;
  const char* encoder;
  const char* container;
  AVPixelFormat pixels;
  AVColorSpace colorspace;
  AVColorRange range;
};

// Pixel format, matrix and range have to agree for each kind: ProRes gets 10-bit 4:4:4
// limited-range BT.709 with alpha, while FFV1 gets 16-bit full-range RGBA with no YUV matrix.
Codec CodecOf(ClipKind kind) {
  if (kind == ClipKind::kProResMov)
    return {AV_CODEC_ID_PRORES, "prores_ks", "mov", AV_PIX_FMT_YUVA444P10LE, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG};
  return {AV_CODEC_ID_FFV1, "ffv1", "matroska", AV_PIX_FMT_RGBA64LE, AVCOL_SPC_RGB, AVCOL_RANGE_JPEG};
}

// Rounds to the nearest tick; PASS_MINMAX lets AV_NOPTS_VALUE through unchanged instead of scaling
// it.
std::int64_t Rescale(std::int64_t value, const Rational& from, AVRational to) {
  return av_rescale_q_rnd(value, {from.num, from.den}, to,
                          static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

}  // namespace

std::optional<std::int64_t> FirstFrameOf(const AVFormatContext& clip) {
  const AVDictionaryEntry* entry = av_dict_get(clip.metadata, kFirstFrameKey, nullptr, 0);
  std::int64_t frame = -1;
  // A missing entry, text that does not start with a number and a negative number all give no
  // value.
  if (!entry || std::sscanf(entry->value, "%" SCNd64, &frame) != 1 || frame < 0) return std::nullopt;
  return frame;
}

ClipEncoder::ClipEncoder(const std::string& path, ClipKind kind, const VideoInfo& format)
    : file_(path), format_(format) {
  const Codec codec = CodecOf(kind);
  const auto fail = [&](const std::string& what, int status) {
    return CannotWrite(path, what + " (" + libav::ErrorText(status) + ")");
  };

  const AVCodec* encoder = avcodec_find_encoder_by_name(codec.encoder);
  if (!encoder) throw VideoError(std::string("this FFmpeg has no ") + codec.encoder + " encoder", Side::kOutput);
  encoder_.reset(avcodec_alloc_context3(encoder));
  if (!encoder_) throw std::bad_alloc();
  AVCodecContext& e = *encoder_;
  e.width = format.width;
  e.height = format.height;
  e.pix_fmt = codec.pixels;
  e.time_base = {format.time_base.num, format.time_base.den};
  e.framerate = {format.frame_rate.num, format.frame_rate.den};
  e.colorspace = codec.colorspace;
  e.color_range = codec.range;
  if (!format.SquarePixels()) e.sample_aspect_ratio = {format.sample_aspect.num, format.sample_aspect.den};
  e.thread_count = 1;  // as for decoding: the host's render threads are the parallelism
  e.flags |= AV_CODEC_FLAG_BITEXACT;
  if (kind == ClipKind::kProResMov) {
    e.color_primaries = AVCOL_PRI_BT709;
    e.color_trc = AVCOL_TRC_BT709;
    av_opt_set(e.priv_data, "profile", "4444", 0);
    // A fixed quantiser instead of the per-slice search: five times faster and, on camera footage
    // at 1080p, smaller files at a PSNR still above 60 dB.
    e.flags |= AV_CODEC_FLAG_QSCALE;
    e.global_quality = 2 * FF_QP2LAMBDA;
  } else {
    // Version 1: this FFmpeg's version 3 loses RGB rows in slices one pixel high or wide.
    e.level = 1;
    // Makes each frame a keyframe that decodes on its own.
    e.gop_size = 1;
    av_opt_set(e.priv_data, "coder", "range_tab", 0);  // what 16-bit samples need anyway
  }

  if (const int status = avformat_alloc_output_context2(&muxer_, nullptr, codec.container, nullptr); status < 0)
    throw fail("no muxer", status);
  muxer_->flags |= AVFMT_FLAG_BITEXACT;
  // Without this option the mov muxer drops metadata keys it does not know, kFirstFrameKey among
  // them.
  if (kind == ClipKind::kProResMov) av_opt_set(muxer_->priv_data, "movflags", "use_metadata_tags", 0);
  // Has to be set before avcodec_open2, so that the encoder puts its headers in the extradata that
  // is copied to the stream below.
  if (muxer_->oformat->flags & AVFMT_GLOBALHEADER) e.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (const int status = avcodec_open2(&e, encoder, nullptr); status < 0) throw fail("encoder", status);

  stream_ = avformat_new_stream(muxer_, nullptr);
  if (!stream_) throw std::bad_alloc();
  avcodec_parameters_from_context(stream_->codecpar, &e);
  stream_->time_base = e.time_base;
  stream_->avg_frame_rate = e.framerate;
  stream_->sample_aspect_ratio = e.sample_aspect_ratio;

  const int opened = libav::OpenLiveTempForWriting(&muxer_->pb, file_.temp_path());
  if (opened < 0) throw fail("cannot open", opened);
  converter_.emplace(format.width, format.height, codec.pixels, codec.colorspace, codec.range);
}

ClipEncoder::~ClipEncoder() {
  // Finish leaves pb null, which avio_closep accepts, so this serves both a finished clip and an
  // abandoned one.
  if (muxer_) {
    avio_closep(&muxer_->pb);
    avformat_free_context(muxer_);
  }
}

void ClipEncoder::Write(const Frame& frame) {
  if (!origin_) {
    // The header, written now, tells where in the input the clip starts (see first_frame_of). It
    // also sets the stream's time base.
    av_dict_set(&muxer_->metadata, kFirstFrameKey, std::to_string(frame.index).c_str(), 0);
    if (const int status = avformat_write_header(muxer_, nullptr); status < 0)
      throw CannotWrite(file_.final_path(), libav::ErrorText(status));
  }
  const AVRational out = stream_->time_base;
  // Start and end are rescaled separately and then subtracted, so rounding does not add up. Frames
  // of 1001/30000 s in a 1/1000 time base start at 0, 33, 67 and 100 and last 33, 34 and 33 ticks,
  // without gaps.
  const std::int64_t start = Rescale(frame.pts, format_.time_base, out);
  const std::int64_t end = Rescale(frame.pts + frame.duration, format_.time_base, out);
  // Output times count from the first frame: if it starts at tick 500, a frame at 533 is stored as
  // 33. A set origin_ also keeps later calls from writing the header again.
  if (!origin_) origin_ = start;
  // Recorded before the send because Drain may look the frame up in this same call.
  pending_[frame.pts] = {start - *origin_, end - start};

  AVFrame& picture = converter_->Convert(frame);
  picture.pts = frame.pts;
  picture.colorspace = encoder_->colorspace;  // ProRes takes its colour tags from each picture
  picture.color_range = encoder_->color_range;
  picture.color_primaries = encoder_->color_primaries;
  picture.color_trc = encoder_->color_trc;
  if (const int status = avcodec_send_frame(encoder_.get(), &picture); status < 0)
    throw VideoError("cannot encode frame " + std::to_string(frame.index) + ": " + libav::ErrorText(status),
                     Side::kOutput);
  Drain();
}

void ClipEncoder::Drain() {
  for (;;) {
    const int status = avcodec_receive_packet(encoder_.get(), packet_.get());
    // EAGAIN means the encoder wants more input and EOF that the flush is complete; both end the
    // drain normally.
    if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return;
    if (status < 0)
      throw VideoError("cannot encode \"" + file_.final_path() + "\": " + libav::ErrorText(status), Side::kOutput);
    const auto timing = pending_.find(packet_->pts);
    if (timing == pending_.end()) throw VideoError("the encoder returned a frame that was never sent", Side::kOutput);
    // Both encoders are intra-only, so packets leave in display order and dts can equal pts.
    packet_->pts = packet_->dts = timing->second.pts;
    packet_->duration = timing->second.duration;
    packet_->stream_index = stream_->index;
    pending_.erase(timing);
    if (const int written = av_write_frame(muxer_, packet_.get()); written < 0)
      throw CannotWrite(file_.final_path(), libav::ErrorText(written));
    av_packet_unref(packet_.get());
  }
}

void ClipEncoder::Finish() {
  // A null frame starts the flush, and Drain then takes out what the encoder still holds before
  // the trailer is written.
  avcodec_send_frame(encoder_.get(), nullptr);
  Drain();
  if (const int status = av_write_trailer(muxer_); status < 0)
    throw CannotWrite(file_.final_path(), libav::ErrorText(status));
  // Closing writes out the last buffered bytes, so its error counts too, and Commit is reached
  // only when it succeeds.
  if (const int status = avio_closep(&muxer_->pb); status < 0)
    throw CannotWrite(file_.final_path(), libav::ErrorText(status));
  file_.Commit();
}

}  // namespace qm::video
