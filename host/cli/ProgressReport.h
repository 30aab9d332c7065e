// A render's progress on standard error: a bar redrawn in place on a terminal; otherwise (a log
// file, a scheduler) a plain line "progress: 40% (120/300 frames)" each second of the render that
// saw a frame written, and one at its end.
#pragma once

#include <cstdio>
#include <string>

#include "render/RenderJob.h"

namespace qm {

class ProgressReport {
 public:
  ProgressReport(std::string output, std::FILE* stream, bool terminal);

  void Update(const RenderProgress& progress);
  void Finish(const RenderProgress& progress);

 private:
  void Bar(const RenderProgress& progress) const;
  void Line(const RenderProgress& progress);

  std::string output_;
  std::FILE* stream_;
  bool terminal_;
  double last_line_ = 0;         // render time of the last plain line, in seconds
  std::int64_t last_done_ = -1;  // frames done it showed
};

}  // namespace qm
