/*
 * Compares what a render left on disk with the input frames it should hold, and lists the frame
 * numbers that are missing or extra. CheckOutputFrames picks the check by the kind of output: a
 * PNG sequence is tested file by file through SequenceFrameWhole, a clip by its first frame number
 * and the start of each frame. Both checks number frames as the input does, so FrameRanges can
 * turn either list into text.
 */
#include "render/OutputFrames.h"

#include <lodepng.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "video/ClipFrames.h"
#include "video/OutputCheck.h"
#include "video/PictureSize.h"
#include "video/SequenceNames.h"

namespace qm {

namespace {

using video::FrameRange;

OutputFrames CheckSequence(const std::string& pattern, const video::VideoInfo& info, FrameRange range) {
  OutputFrames found;
  for (std::int64_t frame = range.first; frame <= range.last; ++frame)
    if (!SequenceFrameWhole(video::OutputFiles(pattern, {frame, frame}).front(), info.width, info.height))
      found.missing.push_back(frame);
  const std::filesystem::path path(pattern);
  const video::SequenceNames names(path.filename().string());
  std::error_code error;
  // With the error code, a directory that cannot be opened gives an empty loop instead of an
  // exception.
  for (const auto& entry :
       std::filesystem::directory_iterator(path.has_parent_path() ? path.parent_path() : ".", error)) {
    // Names that are not of the sequence become -1, which is below any frame count and so never
    // extra.
    const std::int64_t number = names.NumberOf(entry.path().filename().string()).value_or(-1);
    // Measured against the whole input, not the range: with 100 input frames and range 10-19, file
    // 50 is not extra but file 100 is.
    if (number >= info.frame_count) found.extra.push_back(number);
  }
  // Directory order is unspecified, and FrameRanges joins only ascending neighbours.
  std::sort(found.extra.begin(), found.extra.end());
  return found;
}

std::vector<std::int64_t> Frames(std::int64_t first, std::int64_t last) {
  std::vector<std::int64_t> frames;
  for (std::int64_t frame = first; frame <= last; ++frame) frames.push_back(frame);
  return frames;
}

OutputFrames CheckClip(const std::string& path, const video::FrameSource& input, FrameRange range) {
  video::ClipFrames clip;
  try {
    clip = video::ReadClipFrames(path);
  } catch (const video::VideoError&) {
    return {Frames(range.first, range.last), {}};
  }
  // A clip that begins at another frame counts as lacking the whole range, since its k-th frame is
  // taken to be range.first + k.
  if (clip.first_frame != range.first) return {Frames(range.first, range.last), {}};
  OutputFrames found;
  const auto wanted = static_cast<std::size_t>(range.last - range.first + 1);
  for (std::size_t k = 0; k < wanted; ++k)
    if (!video::StartsAsInput(clip, k, input, range.first))
      found.missing.push_back(range.first + static_cast<std::int64_t>(k));
  // For range 10-19 and a clip of 12 frames, wanted is 10 and the extra frames are 20 to 21.
  if (clip.starts.size() > wanted)
    found.extra = Frames(range.last + 1, range.first + static_cast<std::int64_t>(clip.starts.size()) - 1);
  return found;
}

}  // namespace

bool SequenceFrameWhole(const std::string& file, int width, int height) {
  if (!std::filesystem::is_regular_file(file)) return false;
  // The size its header states first: a file of another size is never decoded (it may be huge).
  const std::optional<video::PictureSize> stated = video::StatedPictureSize(file);
  if (!stated || stated->width != width || stated->height != height) return false;
  std::vector<unsigned char> bytes;
  if (lodepng::load_file(bytes, file) != 0) return false;
  std::vector<unsigned char> pixels;
  unsigned decoded_width = 0;
  unsigned decoded_height = 0;
  return lodepng::decode(pixels, decoded_width, decoded_height, bytes) == 0 &&
         decoded_width == static_cast<unsigned>(width) && decoded_height == static_cast<unsigned>(height);
}

OutputFrames CheckOutputFrames(const std::string& output, const video::FrameSource& input, FrameRange range) {
  switch (video::OutputKindOf(output)) {
    case video::OutputKind::kPngSequence:
      return CheckSequence(output, input.info(), range);
    case video::OutputKind::kProResMov:
    case video::OutputKind::kFfv1Mkv:
      return CheckClip(output, input, range);
    case video::OutputKind::kPng:
      break;
  }
  throw video::VideoError("verify checks a PNG sequence such as out_%05d.png, a .mov or a .mkv, not one .png",
                          video::Side::kUsage);
}

std::string FrameRanges(const std::vector<std::int64_t>& frames) {
  std::string text;
  // Each pass takes one run: for 3, 4, 5, 9 the first has run 0 and last 2 and adds "3-5", the
  // next starts at index 3 and adds ",9". An empty list gives empty text.
  for (std::size_t run = 0; run < frames.size();) {
    std::size_t last = run;
    while (last + 1 < frames.size() && frames[last + 1] == frames[last] + 1) ++last;
    text += (text.empty() ? "" : ",") + std::to_string(frames[run]) +
            (last != run ? "-" + std::to_string(frames[last]) : "");
    run = last + 1;
  }
  return text;
}

}  // namespace qm
