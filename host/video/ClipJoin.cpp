/*
 * Joins clips into one by copying their packets without decoding them. CheckParts first reads the
 * parts in full, so gaps, overlaps and damage are found before the staged output is made;
 * JoinClips then opens them again and shifts each part's timestamps to follow the previous one.
 * Stream settings come from the first part, which the others must match. The output is committed
 * only after the trailer is written and the file closed.
 */
#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/opt.h>
}

#include "ClipEncoder.h"
#include "FrameIndex.h"
#include "Libav.h"
#include "OutputCheck.h"
#include "StagedFile.h"
#include "TempNames.h"
#include "VideoIO.h"

namespace qm::video {
namespace {

using libav::Quoted;

// The part's length as its container states it: the track's own duration where there is one
// (exact in .mov), else the file's (.mkv keeps the exact end of the last frame there, while its
// last packet may only carry the default frame duration).
std::int64_t DeclaredLength(const libav::VideoInput& part) {
  const AVStream& video = part.video();
  if (video.duration > 0 && video.duration != AV_NOPTS_VALUE) return video.duration;
  // The file's duration is in microseconds, so 2002000 becomes 2002 in a 1/1000 time base.
  if (part.input->duration > 0 && part.input->duration != AV_NOPTS_VALUE)
    return av_rescale_q(part.input->duration, av_get_time_base_q(), video.time_base);
  // Zero leaves the length to the packets, since JoinClips takes the larger of the two.
  return 0;
}

// The pixels' shape: the container's where it states one (a .mov keeps it apart from the codec's).
AVRational SampleAspectOf(const AVStream& video) {
  return video.sample_aspect_ratio.num > 0 ? video.sample_aspect_ratio : video.codecpar->sample_aspect_ratio;
}

// The joined clip has one codec header for all its packets, so the parts must agree on it down to
// the extradata bytes. Sizes are compared first, which keeps memcmp within both buffers, and empty
// extradata skips it.
bool SameStream(const AVStream& a, const AVStream& b) {
  const AVCodecParameters& p = *a.codecpar;
  const AVCodecParameters& q = *b.codecpar;
  return p.codec_id == q.codec_id && p.width == q.width && p.height == q.height && p.format == q.format &&
         av_cmp_q(a.time_base, b.time_base) == 0 && av_cmp_q(SampleAspectOf(a), SampleAspectOf(b)) == 0 &&
         p.extradata_size == q.extradata_size &&
         (p.extradata_size == 0 ||
          std::memcmp(p.extradata, q.extradata, static_cast<std::size_t>(p.extradata_size)) == 0);
}

const char* ContainerFor(const std::string& output) {
  const std::string extension = libav::LowerExtension(output);
  if (extension == ".mov") return "mov";
  if (extension == ".mkv") return "matroska";
  throw VideoError("cannot join into " + Quoted(output) + ": clips are joined into .mov or .mkv", Side::kUsage);
}

// Where a part lies in the input it was rendered from.
struct PartFrames {
  std::int64_t first = 0;
  std::int64_t count = 0;
};

// Both ends are inclusive: a first of 100 and a count of 50 read as frames 100-149.
std::string FramesText(const PartFrames& frames) {
  return "frames " + std::to_string(frames.first) + "-" + std::to_string(frames.first + frames.count - 1);
}

// Reads every packet of `path` and checks that it holds all the frames its container states.
PartFrames WholePart(const std::string& path) {
  const libav::VideoInput part = libav::OpenVideoInput(path);
  AVStream& video = part.video();
  const std::int64_t nominal = NominalFrameDuration(video);
  const FrameIndex index = FrameIndex::Scan(*part.input, part.stream, nominal);
  // Missing frames are tested before the read error, so a part cut short is reported with its
  // counts, and the general message is left for damage that hides no known number of frames.
  const std::int64_t missing = index.Undelivered(*part.input, video, nominal);
  if (missing > 0)
    throw VideoError(Quoted(path) + " is cut short: it holds " + std::to_string(index.count()) + " of the " +
                     std::to_string(index.count() + missing) + " frames its container states");
  if (index.read_error() != 0) throw VideoError(Quoted(path) + " is truncated or damaged");
  const std::optional<std::int64_t> first = FirstFrameOf(*part.input);
  if (!first)
    throw VideoError(Quoted(path) + " does not say which frames of its input it holds; join the clips that " +
                     "quillmatte render wrote");
  return {*first, index.count()};
}

// Checks the parts before anything is written: each given once, whole, and each starting at the
// frame after the previous part's last.
void CheckParts(const std::vector<std::string>& parts, const std::string& output) {
  InputFiles files;
  for (const std::string& path : parts)
    if (!files.Add(path)) throw VideoError(Quoted(path) + " is given twice", Side::kUsage);
  // Runs once all the parts are in files, so the output is checked against the full set.
  CheckOutput(output, files, {0, 0});
  std::optional<PartFrames> previous;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const PartFrames frames = WholePart(parts[i]);
    // After a part with first 0 and count 100, the next must start at 100. A start of 90 is
    // reported as an overlap, and a start of 103 as frames 100-102 missing.
    if (previous && frames.first != previous->first + previous->count) {
      const std::string both = Quoted(parts[i]) + " (" + FramesText(frames) + ") cannot follow " +
                               Quoted(parts[i - 1]) + " (" + FramesText(*previous) + "): ";
      if (frames.first < previous->first + previous->count)
        throw VideoError(both + "they overlap or are out of order; give the parts in frame order", Side::kUsage);
      const PartFrames gap{previous->first + previous->count, frames.first - previous->first - previous->count};
      throw VideoError(both +
                       (gap.count == 1 ? "frame " + std::to_string(gap.first) + " is" : FramesText(gap) + " are") +
                       " missing between them");
    }
    previous = frames;
  }
}

// The parts' codec tag where the output container knows it (it tells ProRes 4444 from 422 HQ),
// otherwise none so that the muxer picks its own.
unsigned KeptCodecTag(const AVOutputFormat& format, const AVCodecParameters& codec) {
  // The tag is kept when the container has no tag table, when its table maps the tag to this
  // codec, or when it has no tag for the codec at all. Otherwise 0 lets the muxer choose.
  unsigned tag = 0;
  if (!format.codec_tag || av_codec_get_id(format.codec_tag, codec.codec_tag) == codec.codec_id ||
      !av_codec_get_tag2(format.codec_tag, codec.codec_id, &tag))
    return codec.codec_tag;
  return 0;
}

// Releases the output on every way out of JoinClips, exceptions included. After a successful close
// pb is null, and closing it again does nothing.
struct Muxer {
  AVFormatContext* context = nullptr;
  ~Muxer() {
    if (context) {
      avio_closep(&context->pb);
      avformat_free_context(context);
    }
  }
};

}  // namespace

void JoinClips(const std::vector<std::string>& parts, const std::string& output) {
  if (parts.empty()) throw VideoError("no clips to join into " + Quoted(output));
  const char* container = ContainerFor(output);
  CheckParts(parts, output);
  // Stays open for the whole join, because the stream settings and the match test for each part
  // are read from it.
  const libav::VideoInput first = libav::OpenVideoInput(parts.front());

  RemoveStaleTempFiles(output);
  StagedFile file(output);
  Muxer muxer;
  const auto fail = [&](int status) { return CannotWrite(output, libav::ErrorText(status)); };
  if (const int status = avformat_alloc_output_context2(&muxer.context, nullptr, container, nullptr); status < 0)
    throw fail(status);
  muxer.context->flags |= AVFMT_FLAG_BITEXACT;
  if (std::strcmp(container, "mov") == 0) av_opt_set(muxer.context->priv_data, "movflags", "use_metadata_tags", 0);
  // The joined clip begins at the first part's first frame, so it carries the same entry and can
  // itself be joined later.
  if (const std::optional<std::int64_t> first_frame = FirstFrameOf(*first.input))
    av_dict_set(&muxer.context->metadata, kFirstFrameKey, std::to_string(*first_frame).c_str(), 0);
  AVStream* stream = avformat_new_stream(muxer.context, nullptr);
  if (!stream) throw std::bad_alloc();
  avcodec_parameters_copy(stream->codecpar, first.video().codecpar);
  stream->codecpar->codec_tag = KeptCodecTag(*muxer.context->oformat, *first.video().codecpar);
  stream->time_base = first.video().time_base;
  stream->avg_frame_rate = first.video().avg_frame_rate;
  // Both fields are set alike because avformat refuses to write a header when the stream and its
  // codec parameters disagree on pixel shape.
  stream->sample_aspect_ratio = stream->codecpar->sample_aspect_ratio = SampleAspectOf(first.video());
  const int opened = libav::OpenLiveTempForWriting(&muxer.context->pb, file.temp_path());
  if (opened < 0) throw fail(opened);
  if (const int status = avformat_write_header(muxer.context, nullptr); status < 0) throw fail(status);

  // Each part continues where the previous one ended, counted in the parts' common time base.
  std::int64_t offset = 0;
  libav::PacketPtr packet = libav::MakePacket();
  for (const std::string& path : parts) {
    const libav::VideoInput part = libav::OpenVideoInput(path);
    if (!SameStream(first.video(), part.video()))
      throw VideoError(Quoted(path) + " cannot follow " + Quoted(parts.front()) +
                       ": codec, picture size, pixel shape or time base differ");
    std::int64_t start = AV_NOPTS_VALUE;
    std::int64_t end = 0;
    for (;;) {
      const int status = av_read_frame(part.input.get(), packet.get());
      if (status == AVERROR_EOF) break;
      if (status < 0) throw VideoError("cannot read " + Quoted(path) + ": " + libav::ErrorText(status));
      // Packets of other streams are left out, and each is unreferenced before the next read
      // reuses it.
      if (packet->stream_index != part.video().index) {
        av_packet_unref(packet.get());
        continue;
      }
      // The part's first packet lands on offset: with an offset of 100 and a start of 5, a packet
      // at 38 moves to 133. If it lasts 33 ticks, end becomes 66, counted from the part's own
      // start.
      if (start == AV_NOPTS_VALUE) start = packet->pts;
      packet->pts += offset - start;
      packet->dts += offset - start;
      end = std::max(end, packet->pts + packet->duration - offset);
      packet->stream_index = stream->index;
      // The byte position belongs to the source file, so it is marked unknown.
      packet->pos = -1;
      // Writing the header may have changed the stream's time base, so times are converted last,
      // after the sums in the parts' own base.
      av_packet_rescale_ts(packet.get(), part.video().time_base, stream->time_base);
      // The interleaved write takes over the packet's reference and leaves it blank, so no unref
      // follows.
      if (const int written = av_interleaved_write_frame(muxer.context, packet.get()); written < 0) throw fail(written);
    }
    // The larger length wins, so a last packet with too short a duration does not pull the next
    // part forward: packets ending at 99 in a part declared as 100 move offset by 100.
    offset += std::max(end, DeclaredLength(part));
  }
  if (const int status = av_write_trailer(muxer.context); status < 0) throw fail(status);
  // Closed here rather than left to Muxer, so that a failed final write throws before Commit.
  if (const int status = avio_closep(&muxer.context->pb); status < 0) throw fail(status);
  file.Commit();
}

}  // namespace qm::video
