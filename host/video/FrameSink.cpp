/*
 * Guards one writer, chosen from the output's name, so that it receives only frames of the stated
 * size in rising order. Construction checks the format and clears stale temporary files before the
 * writer exists; then come the Write() calls and one Finish(), after which further frames are
 * refused.
 */
#include <optional>

#include "ClipEncoder.h"
#include "OutputCheck.h"
#include "PngWriters.h"
#include "TempNames.h"
#include "VideoIO.h"

namespace qm::video {
namespace {

std::unique_ptr<FrameWriter> WriterFor(const std::string& output, const VideoInfo& format, const SinkOptions& options) {
  switch (OutputKindOf(output)) {
    case OutputKind::kProResMov:
      return std::make_unique<ClipEncoder>(output, ClipKind::kProResMov, format);
    case OutputKind::kFfv1Mkv:
      return std::make_unique<ClipEncoder>(output, ClipKind::kFfv1Mkv, format);
    case OutputKind::kPngSequence:
      return std::make_unique<PngSequenceWriter>(output, format, options.png_bits, options.commit_each_frame);
    case OutputKind::kPng:
      break;
  }
  return std::make_unique<SinglePngWriter>(output, format, options.png_bits);
}

}  // namespace

struct FrameSink::Impl {
  std::string output;
  VideoInfo format;
  std::unique_ptr<FrameWriter> writer;
  std::optional<Frame> last;  // index and pts of the previous frame (no pixels)
  bool finished = false;
};

FrameSink::FrameSink(const std::string& output, const VideoInfo& format, SinkOptions options)
    : impl_(std::make_unique<Impl>()) {
  if (format.width <= 0 || format.height <= 0 || format.time_base.num <= 0 || format.time_base.den <= 0 ||
      format.frame_rate.num <= 0 || format.frame_rate.den <= 0)
    throw VideoError("cannot write \"" + output + "\": no picture size, frame rate or time base given", Side::kOutput);
  // The result is not used here; should the call throw for this name, it does so before any
  // temporary file is removed.
  OutputKindOf(output);
  RemoveStaleTempFiles(output);
  impl_->output = output;
  impl_->format = format;
  impl_->writer = WriterFor(output, format, options);
}

FrameSink::~FrameSink() = default;

void FrameSink::Write(const Frame& frame) {
  Impl& s = *impl_;
  if (s.finished) throw VideoError("\"" + s.output + "\" is already complete");
  // The buffer is checked as well as the stated size: a 2x2 frame must hold exactly 16 values.
  if (frame.width != s.format.width || frame.height != s.format.height ||
      frame.rgba.size() != static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 4)
    throw VideoError("frame " + std::to_string(frame.index) + " is " + std::to_string(frame.width) + "x" +
                     std::to_string(frame.height) + ", but \"" + s.output + "\" is " + std::to_string(s.format.width) +
                     "x" + std::to_string(s.format.height));
  // Both pts and index must rise, so a repeat is refused, but gaps are allowed: frame 7 may follow
  // frame 3.
  if (s.last && (frame.pts <= s.last->pts || frame.index <= s.last->index))
    throw VideoError("frame " + std::to_string(frame.index) + " came after frame " + std::to_string(s.last->index) +
                     "; frames must be written in order");
  s.writer->Write(frame);
  // Recorded only once the writer has returned, so a frame whose write threw does not count as
  // written. The empty pixel list avoids keeping a copy of the picture.
  s.last = Frame{0, 0, frame.index, frame.pts, frame.duration, {}};
}

void FrameSink::Finish() {
  Impl& s = *impl_;
  if (s.finished) return;
  // An output without frames is an error, while finishing a second time does nothing.
  if (!s.last) throw VideoError("no frame was written to \"" + s.output + "\"");
  s.writer->Finish();
  // Set last: if the writer throws, the output does not pass for complete.
  s.finished = true;
}

}  // namespace qm::video
