/*
 * Builds a table of a stream's presentation times from its packets alone, without decoding, and
 * answers lookups between frame numbers, times and seek targets. A frame's number is its position
 * in the sorted times, which is what lets the lookups use binary search. Where times are missing
 * or repeated, evenly spaced ones replace them and no seek point is given. The scan reads the
 * input to its end, so the caller has to reopen or seek before decoding.
 */
#include "frame_index.h"

#include <algorithm>

#include "libav.h"
#include "video_io.h"

namespace qm::video {

FrameIndex FrameIndex::scan(AVFormatContext& input, int stream, std::int64_t nominal_duration,
                            const std::string& path) {
  FrameIndex index;
  libav::PacketPtr packet = libav::make_packet();
  std::int64_t last_pts = AV_NOPTS_VALUE;
  std::int64_t last_duration = 0;  // of the frame shown last
  std::int64_t first_dts = AV_NOPTS_VALUE;
  for (;;) {
    const int status = av_read_frame(&input, packet.get());
    if (status == AVERROR_EOF) break;
    if (status < 0)
      throw VideoError("cannot read " + libav::quoted(path) + ": " + libav::error_text(status));
    const bool ours = packet->stream_index == stream && !(packet->flags & AV_PKT_FLAG_DISCARD);
    if (ours) {
      if (packet->pts == AV_NOPTS_VALUE) index.timed_ = false;
      if (first_dts == AV_NOPTS_VALUE) first_dts = packet->dts;
      index.pts_.push_back(packet->pts);
      if (packet->flags & AV_PKT_FLAG_KEY)
        index.keys_.push_back({packet->pts, packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts});
      else
        index.all_key_ = false;
      // Packets come in decode order, so the last one read need not be the last shown: with times
      // 0, 3, 1, 2 the duration kept is that of 3.
      if (last_pts == AV_NOPTS_VALUE || packet->pts > last_pts) {
        last_pts = packet->pts;
        last_duration = packet->duration;
      }
    }
    av_packet_unref(packet.get());
  }
  index.last_duration_ = last_duration > 0 ? last_duration : nominal_duration;

  std::sort(index.pts_.begin(), index.pts_.end());
  if (std::adjacent_find(index.pts_.begin(), index.pts_.end()) != index.pts_.end())
    index.timed_ = false;
  if (index.timed_) {
    std::sort(index.keys_.begin(), index.keys_.end(),
              [](const KeyFrame& a, const KeyFrame& b) { return a.pts < b.pts; });
  } else {
    // With a first dts of 100 and a nominal duration of 40, the frames get the times 100, 140,
    // 180.
    const std::int64_t origin = first_dts != AV_NOPTS_VALUE ? first_dts : 0;
    for (std::size_t i = 0; i < index.pts_.size(); ++i)
      index.pts_[i] = origin + static_cast<std::int64_t>(i) * nominal_duration;
    index.keys_.clear();
    index.last_duration_ = nominal_duration;
  }
  return index;
}

// Later frames move down to number 0; the key frames can stay as they are because they are looked
// up by time, not by number.
void FrameIndex::drop_leading(std::int64_t frames) {
  pts_.erase(pts_.begin(), pts_.begin() + std::min<std::ptrdiff_t>(frames, count()));
}

std::int64_t FrameIndex::pts_of(std::int64_t frame) const {
  return pts_.at(static_cast<std::size_t>(frame));
}

std::int64_t FrameIndex::duration_of(std::int64_t frame) const {
  const auto next = static_cast<std::size_t>(frame) + 1;
  return next < pts_.size() ? pts_[next] - pts_[next - 1] : last_duration_;
}

std::optional<std::int64_t> FrameIndex::frame_at(std::int64_t pts) const {
  const auto found = std::lower_bound(pts_.begin(), pts_.end(), pts);
  if (found == pts_.end() || *found != pts) return std::nullopt;
  return found - pts_.begin();
}

std::optional<std::int64_t> FrameIndex::seek_point(std::int64_t frame, int steps_back) const {
  if (!timed_) return std::nullopt;
  const std::int64_t target = pts_of(frame);
  const auto after = std::upper_bound(keys_.begin(), keys_.end(), target,
                                      [](std::int64_t pts, const KeyFrame& key) { return pts < key.pts; });
  // With keys at 0, 50 and 100, a target of 120 and one step back, this is 3 - 1 - 1 = 1, the key
  // at 50. At 0 or below there is nothing to gain over decoding from the start, so no point is
  // returned.
  const std::ptrdiff_t key = (after - keys_.begin()) - 1 - steps_back;
  if (key <= 0) return std::nullopt;
  return keys_[static_cast<std::size_t>(key)].seek_ts;
}

}  // namespace qm::video
