/*
 * Writes frames as PNG files, either one per frame under a numbered pattern or a single image.
 * Both writers encode into a StagedFile and rename it into place only in finish(), so a writer
 * destroyed before that leaves no output behind.
 */
#include "png_writers.h"

#include <climits>

namespace qm::video {

std::string sequence_file_name(const std::string& pattern, std::int64_t index) {
  std::vector<char> name(pattern.size() + 32);
  if (index < 0 || index > INT_MAX ||
      av_get_frame_filename2(name.data(), static_cast<int>(name.size()), pattern.c_str(),
                             static_cast<int>(index), 0) < 0)
    throw VideoError("\"" + pattern + "\" is not a file name pattern with one frame number (like out_%05d.png)");
  return name.data();
}

PngSequenceWriter::PngSequenceWriter(std::string pattern, const VideoInfo& format, int bits)
    : pattern_(std::move(pattern)), encoder_(format.width, format.height, bits) {
  // Called only for its throw: a pattern without a frame number fails here and not at the first
  // frame.
  sequence_file_name(pattern_, 0);
  StagedFile probe(pattern_);  // fails now, naming the pattern, if the folder cannot be written
}

void PngSequenceWriter::write(const Frame& frame) {
  StagedFile file(sequence_file_name(pattern_, frame.index));
  encoder_.encode(frame, file);
  // Closing now frees the descriptor, so a long sequence does not hold one open file per frame
  // until finish().
  file.close();
  files_.push_back(std::move(file));
}

void PngSequenceWriter::finish() {
  for (StagedFile& file : files_) file.commit();
}

SinglePngWriter::SinglePngWriter(std::string path, const VideoInfo& format, int bits)
    : encoder_(format.width, format.height, bits), file_(std::move(path)) {}

void SinglePngWriter::write(const Frame& frame) {
  if (written_)
    throw VideoError("\"" + file_.final_path() +
                     "\" holds one image but more frames came; name a sequence such as out_%05d.png");
  encoder_.encode(frame, file_);
  written_ = true;
}

void SinglePngWriter::finish() { file_.commit(); }

}  // namespace qm::video
