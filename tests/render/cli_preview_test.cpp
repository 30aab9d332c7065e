// `quillmatte render --preview`: the sheet (frame | matte | keyed frame) of the first frame the
// render writes, made from the render's own output for it, the same whether the render keys the
// frames or outputs the matte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "render_support.h"
#include "test_media.h"

using namespace render_test;
using qm::video::Frame;
using qm::video::testing::ScratchDir;

namespace {

constexpr int kOpaque = 65535;

struct Rendered {
  std::vector<Frame> frames;
  Frame sheet;
};

// Frames 1-2 of the street clip keyed by saliency on two threads into 16-bit PNGs, with a preview.
Rendered Render(const ScratchDir& dir, const std::string& name, const std::vector<std::string>& extra) {
  std::vector<std::string> arguments = {"render",       DataFile("render/street.mp4"),
                                        "-o",           dir / (name + "_%d.png"),
                                        "--recognizer", "saliency",
                                        "--png-bits",   "16",
                                        "--frames",     "1-2",
                                        "--threads",    "2",
                                        "--preview",    dir / (name + "_preview.png")};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  const ProgramRun run = Quillmatte(arguments);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  if (run.exit_code != 0) return {};
  return {qm::video::testing::read_all(dir / (name + "_%d.png")),
          qm::video::testing::read_all(dir / (name + "_preview.png")).at(0)};
}

const std::uint16_t* At(const Frame& frame, int x, int y) {
  return frame.rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width) + x) * 4;
}

TEST(RenderPreview, ShowsTheFirstWrittenFrameAsTheRenderMadeIt) {
  const ScratchDir dir;
  const Rendered keyed = Render(dir, "keyed", {});
  const Rendered mattes = Render(dir, "matte", {"--show-mask-only"});
  ASSERT_EQ(keyed.frames.size(), 2u);
  ASSERT_EQ(mattes.frames.size(), 2u);
  EXPECT_EQ(keyed.sheet.rgba, mattes.sheet.rgba) << "the sheet depends on what the render outputs";

  const Frame& frame = keyed.frames[0];  // frame 1: the keyed frame has the input's colour
  const Frame& matte = mattes.frames[0];
  const Frame& sheet = keyed.sheet;
  const int w = frame.width;
  const int gap = (sheet.width - 3 * w) / 2;
  ASSERT_GT(gap, 0);
  ASSERT_EQ(sheet.height, frame.height);
  int clear = 0;
  int solid = 0;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::uint16_t* shown_frame = At(sheet, x, y);
      const std::uint16_t* shown_matte = At(sheet, w + gap + x, y);
      const std::uint16_t* shown_keyed = At(sheet, 2 * (w + gap) + x, y);
      for (int c = 0; c < 3; ++c) {
        ASSERT_LE(std::abs(shown_frame[c] - At(frame, x, y)[c]), 128) << x << "," << y;  // 8 bits a channel
        ASSERT_EQ(shown_matte[c], At(matte, x, y)[c]) << x << "," << y;
        if (At(matte, x, y)[0] == kOpaque) {
          ASSERT_EQ(shown_keyed[c], shown_frame[c]) << x << "," << y;
        }
      }
      clear += At(matte, x, y)[0] == 0;
      solid += At(matte, x, y)[0] == kOpaque;
    }
  }
  EXPECT_GT(clear, 1000);
  EXPECT_GT(solid, 100);
}

}  // namespace
