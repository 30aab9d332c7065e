/*
 * One pass over the packets gathers presentation times and key frames, which are then sorted, so
 * that a frame's number is its place in display order. If a time is missing or occurs twice, the
 * times are replaced by evenly spaced ones and the key frames dropped. The lookups rely on that
 * sorting, and reading the packets leaves the input at its end, so a caller must reopen or seek
 * before decoding.
 */
#include "FrameIndex.h"

#include <algorithm>

#include "Libav.h"

namespace qm::video {

std::int64_t NominalFrameDuration(const AVStream& video) {
  const AVRational rate = video.avg_frame_rate.num > 0 ? video.avg_frame_rate : av_inv_q(video.time_base);
  // At 25 frames a second in a 1/90000 time base this is 3600; the floor of 1 covers rates finer
  // than the time base.
  return std::max<std::int64_t>(1, av_rescale_q(1, av_inv_q(rate), video.time_base));
}

FrameIndex FrameIndex::Scan(AVFormatContext& input, int stream, std::int64_t nominal_duration) {
  FrameIndex index;
  libav::PacketPtr packet = libav::MakePacket();
  std::int64_t last_pts = AV_NOPTS_VALUE;
  std::int64_t last_duration = 0;  // of the frame shown last
  std::int64_t first_dts = AV_NOPTS_VALUE;
  for (;;) {
    const int status = av_read_frame(&input, packet.get());
    if (status == AVERROR_EOF) break;
    if (status < 0) {
      index.read_error_ = status;
      break;
    }
    if (packet->stream_index == stream) {
      // Counted before the discard test, because Undelivered() sets this total against the
      // container's own frame count.
      ++index.packets_;
      if (packet->pts != AV_NOPTS_VALUE)
        index.end_ = std::max(index.end_, packet->pts + (packet->duration > 0 ? packet->duration : nominal_duration));
    }
    const bool ours = packet->stream_index == stream && !(packet->flags & AV_PKT_FLAG_DISCARD);
    if (ours) {
      if (packet->pts == AV_NOPTS_VALUE) index.timed_ = false;
      if (first_dts == AV_NOPTS_VALUE) first_dts = packet->dts;
      index.pts_.push_back(packet->pts);
      if (packet->flags & AV_PKT_FLAG_KEY)
        index.keys_.push_back({packet->pts, packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts});
      else
        index.all_key_ = false;
      // Packets come in decode order, so the frame shown last is the one with the greatest pts,
      // not the last one read.
      if (last_pts == AV_NOPTS_VALUE || packet->pts > last_pts) {
        last_pts = packet->pts;
        last_duration = packet->duration;
      }
    }
    av_packet_unref(packet.get());
  }
  index.last_duration_ = last_duration > 0 ? last_duration : nominal_duration;

  std::sort(index.pts_.begin(), index.pts_.end());
  // Two frames at one time could not be told apart by FrameAt().
  if (std::adjacent_find(index.pts_.begin(), index.pts_.end()) != index.pts_.end()) index.timed_ = false;
  if (index.timed_) {
    std::sort(index.keys_.begin(), index.keys_.end(),
              [](const KeyFrame& a, const KeyFrame& b) { return a.pts < b.pts; });
  } else {
    // With origin 0 and a nominal duration of 40, three frames get 0, 40 and 80.
    const std::int64_t origin = first_dts != AV_NOPTS_VALUE ? first_dts : 0;
    for (std::size_t i = 0; i < index.pts_.size(); ++i)
      index.pts_[i] = origin + static_cast<std::int64_t>(i) * nominal_duration;
    index.keys_.clear();
    index.last_duration_ = nominal_duration;
  }
  return index;
}

std::int64_t FrameIndex::Undelivered(const AVFormatContext& input, const AVStream& video,
                                     std::int64_t nominal_duration) const {
  if (video.nb_frames > 0) return std::max<std::int64_t>(0, video.nb_frames - packets_);
  // A duration measured from time 0: it can only understate what is missing.
  const bool stated = input.duration > 0 && input.duration != AV_NOPTS_VALUE &&
                      input.duration_estimation_method != AVFMT_DURATION_FROM_BITRATE;
  if (!timed_ || !stated || nominal_duration <= 0) return 0;
  const std::int64_t short_by = av_rescale_q(input.duration, AV_TIME_BASE_Q, video.time_base) - end_;
  // Rounds to the nearest whole frame: with a nominal duration of 40, 19 units short gives 0, 20
  // gives 1 and 100 gives 3.
  return short_by * 2 >= nominal_duration ? (short_by + nominal_duration / 2) / nominal_duration : 0;
}

void FrameIndex::DropLeading(std::int64_t frames) {
  // Later frames move down to start at 0. The key frames can stay, since SeekPoint() compares
  // times, not frame numbers.
  pts_.erase(pts_.begin(), pts_.begin() + std::min<std::ptrdiff_t>(frames, count()));
}

std::int64_t FrameIndex::PtsOf(std::int64_t frame) const { return pts_.at(static_cast<std::size_t>(frame)); }

std::int64_t FrameIndex::DurationOf(std::int64_t frame) const {
  const auto next = static_cast<std::size_t>(frame) + 1;
  return next < pts_.size() ? pts_[next] - pts_[next - 1] : last_duration_;
}

std::optional<std::int64_t> FrameIndex::FrameAt(std::int64_t pts) const {
  const auto found = std::lower_bound(pts_.begin(), pts_.end(), pts);
  if (found == pts_.end() || *found != pts) return std::nullopt;
  return found - pts_.begin();
}

std::optional<std::int64_t> FrameIndex::SeekPoint(std::int64_t frame, int steps_back) const {
  if (!timed_) return std::nullopt;
  const std::int64_t target = PtsOf(frame);
  const auto after = std::upper_bound(keys_.begin(), keys_.end(), target,
                                      [](std::int64_t pts, const KeyFrame& key) { return pts < key.pts; });
  // The last key frame at or before the target, less the steps. With keys at 0, 100 and 200 and a
  // target of 150, no steps back gives 100; one step reaches the first key, which means decoding
  // from the beginning.
  const std::ptrdiff_t key = (after - keys_.begin()) - 1 - steps_back;
  if (key <= 0) return std::nullopt;
  return keys_[static_cast<std::size_t>(key)].seek_ts;
}

}  // namespace qm::video
