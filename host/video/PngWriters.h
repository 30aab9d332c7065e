// PNG outputs: a numbered sequence (one file per frame, named by frame index) or a single image.
#pragma once

#include <optional>
#include <vector>

#include "FrameWriter.h"
#include "PngEncoder.h"

namespace qm::video {

// `pattern` holds one printf number (out_%05d.png); frame N goes to the name with N in it. All
// files stay under temporary names until Finish(), or each until it is complete with
// `commit_each_frame`.
class PngSequenceWriter : public FrameWriter {
 public:
  PngSequenceWriter(std::string pattern, const VideoInfo& format, int bits, bool commit_each_frame);
  void Write(const Frame& frame) override;
  void Finish() override;

 private:
  std::string pattern_;
  PngEncoder encoder_;
  std::vector<StagedFile> files_;
  bool commit_each_frame_;
};

class SinglePngWriter : public FrameWriter {
 public:
  SinglePngWriter(std::string path, const VideoInfo& format, int bits);
  void Write(const Frame& frame) override;
  void Finish() override;

 private:
  PngEncoder encoder_;
  StagedFile file_;
  bool written_ = false;
};

}  // namespace qm::video
