/*
 * Sends frames through PngEncoder into staged files, which get their final names on Commit. The
 * sequence writer commits each file at once or keeps them all for Finish(); the single writer
 * holds one file and refuses a second frame.
 */
#include "PngWriters.h"

#include "SequenceNames.h"

namespace qm::video {

PngSequenceWriter::PngSequenceWriter(std::string pattern, const VideoInfo& format, int bits, bool commit_each_frame)
    : pattern_(std::move(pattern)),
      encoder_(format.width, format.height, bits, format.sample_aspect),
      commit_each_frame_(commit_each_frame) {
  SequenceFileName(pattern_, 0);
  StagedFile probe(pattern_);  // fails now, naming the pattern, if the folder cannot be written
}

void PngSequenceWriter::Write(const Frame& frame) {
  StagedFile file(SequenceFileName(pattern_, frame.index));
  encoder_.Encode(frame, file);
  if (commit_each_frame_) {
    file.Commit();
    return;
  }
  file.Close();
  files_.push_back(std::move(file));
}

void PngSequenceWriter::Finish() {
  // Commits in the order written; an exception part way leaves the earlier files committed.
  for (StagedFile& file : files_) file.Commit();
}

SinglePngWriter::SinglePngWriter(std::string path, const VideoInfo& format, int bits)
    : encoder_(format.width, format.height, bits, format.sample_aspect), file_(std::move(path)) {}

void SinglePngWriter::Write(const Frame& frame) {
  if (written_)
    throw VideoError("\"" + file_.final_path() +
                     "\" holds one image but more frames came; name a sequence such as out_%05d.png");
  encoder_.Encode(frame, file_);
  // Set after encoding, so a frame that failed does not count as written.
  written_ = true;
}

void SinglePngWriter::Finish() { file_.Commit(); }

}  // namespace qm::video
