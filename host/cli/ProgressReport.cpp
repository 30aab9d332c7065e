/*
 * Turns render progress into text on one stream, as a redrawn bar or as plain lines. Update is for
 * calls during the render and Finish for one call after it. Plain lines are spaced by the render
 * time in the progress value, and Line records the time and count that the other two compare
 * against.
 */
#include "cli/ProgressReport.h"

namespace qm {

ProgressReport::ProgressReport(std::string output, std::FILE* stream, bool terminal)
    : output_(std::move(output)), stream_(stream), terminal_(terminal) {}

void ProgressReport::Update(const RenderProgress& progress) {
  if (terminal_) {
    Bar(progress);
  } else if (progress.seconds >= last_line_ + 1) {
    Line(progress);
  }
}

void ProgressReport::Finish(const RenderProgress& progress) {
  // The bar leaves its line open, so a newline ends it. A plain line is added only if the last one
  // showed another count; last_done_ starts at -1, so a render of 0 frames still gets one.
  if (terminal_) {
    std::fputc('\n', stream_);
  } else if (progress.done != last_done_) {
    Line(progress);
  }
  std::fprintf(stream_, "rendered %lld frames in %.1f s (%.2f fps) to %s\n", static_cast<long long>(progress.done),
               progress.seconds, progress.seconds > 0 ? progress.done / progress.seconds : 0.0, output_.c_str());
}

void ProgressReport::Bar(const RenderProgress& progress) const {
  const double fps = progress.seconds > 0 ? progress.done / progress.seconds : 0;
  // With 180 frames to go at 24 fps this is 7.5 s, shown as 0:07.
  const double left = fps > 0 ? (progress.total - progress.done) / fps : 0;
  constexpr int kWidth = 30;
  // Multiplying before dividing keeps the integer result useful: 30 * 120 / 300 fills 12 cells. A
  // total of 0 fills the bar.
  const int filled = progress.total > 0 ? static_cast<int>(kWidth * progress.done / progress.total) : kWidth;
  std::fprintf(stream_, "\r[%-*s] %lld/%lld frames  %.1f fps  %d:%02d left ", kWidth,
               std::string(static_cast<std::size_t>(filled), '#').c_str(), static_cast<long long>(progress.done),
               static_cast<long long>(progress.total), fps, static_cast<int>(left) / 60, static_cast<int>(left) % 60);
  std::fflush(stream_);
}

void ProgressReport::Line(const RenderProgress& progress) {
  const long long percent = progress.total > 0 ? 100 * progress.done / progress.total : 100;
  std::fprintf(stream_, "progress: %lld%% (%lld/%lld frames)\n", percent, static_cast<long long>(progress.done),
               static_cast<long long>(progress.total));
  std::fflush(stream_);
  last_line_ = progress.seconds;
  last_done_ = progress.done;
}

}  // namespace qm
