// A render's progress as a scheduler's log shows it, and as a terminal does.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/ProgressReport.h"

using namespace qm;

namespace {

// What the report writes for frames done at the given seconds of a render of `total` frames.
std::string Report(bool terminal, std::int64_t total, const std::vector<double>& seconds) {
  std::FILE* stream = std::tmpfile();
  ProgressReport report("out.mov", stream, terminal);
  RenderProgress progress{0, total, 0, ""};
  for (const double at : seconds) {
    ++progress.done;
    progress.seconds = at;
    report.Update(progress);
  }
  report.Finish(progress);
  // The position after the last write is the length of the text, so it has to be taken before the
  // rewind.
  std::string text(static_cast<std::size_t>(std::ftell(stream)), '\0');
  std::rewind(stream);
  text.resize(std::fread(text.data(), 1, text.size(), stream));
  std::fclose(stream);
  return text;
}

TEST(ProgressReport, WritesAPlainLineAtMostOnceASecondAndAtTheEnd) {
  // At 1.0 s three of eight frames are done, 37.5% cut to 37. The next line waits until 2.05 s, as
  // 1.5 and 1.9 are less than a second later. The one at 4.2 s comes early because it is the last
  // frame; 8 / 4.2 gives 1.90 fps.
  const std::string text = Report(false, 8, {0.2, 0.6, 1.0, 1.5, 1.9, 2.05, 4.0, 4.2});
  EXPECT_EQ(text,
            "progress: 37% (3/8 frames)\n"
            "progress: 75% (6/8 frames)\n"
            "progress: 87% (7/8 frames)\n"
            "progress: 100% (8/8 frames)\n"
            "rendered 8 frames in 4.2 s (1.90 fps) to out.mov\n");
}

TEST(ProgressReport, TheEndIsNotRepeated) {
  // The last frame's update and Finish both see 2/2, yet the 100% line appears once.
  EXPECT_EQ(Report(false, 2, {0.5, 1.5}),
            "progress: 100% (2/2 frames)\nrendered 2 frames in 1.5 s (1.33 fps) to out.mov\n");
}

TEST(ProgressReport, AShortRenderWritesOnlyTheEnd) {
  EXPECT_EQ(Report(false, 3, {0.1, 0.2, 0.3}),
            "progress: 100% (3/3 frames)\nrendered 3 frames in 0.3 s (10.00 fps) to out.mov\n");
}

TEST(ProgressReport, ATerminalGetsTheBarInstead) {
  const std::string text = Report(true, 2, {0.5, 1.5});
  EXPECT_EQ(text.find("progress: "), std::string::npos) << text;
  // The carriage return redraws the same terminal line; all 30 cells are filled at the end.
  EXPECT_NE(text.find("\r[" + std::string(30, '#') + "] 2/2 frames"), std::string::npos) << text;
}

}  // namespace
