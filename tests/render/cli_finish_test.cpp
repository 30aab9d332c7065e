// `quillmatte render` finishing the shot: the subject over a colour, a clip in step or the input
// blurred, the inverted matte, and the options that cannot go together.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "render_support.h"
#include "test_media.h"

using namespace render_test;
using qm::video::Frame;
using qm::video::testing::ScratchDir;

namespace {

// Keys three frames of the street clip once as a reference, then renders the clip again with one
// finishing option at a time and compares the two sample by sample. The reference and its folder
// are shared by the tests, which must leave both as they are and give each render a name of its
// own. What a pixel should look like depends on its matte in the reference: 0 is clear, 65535 is
// solid, and anything between is soft. Samples are 16-bit, so equality can be exact in most
// checks. Refused combinations of options are tested last.
constexpr int kOpaque = 65535;

class FinishedShot : public testing::Test {
 protected:
  // Runs once before the first test of the suite, so the reference is rendered a single time. The
  // folder must come first, because Render writes into it.
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    keyed_ = new std::vector<Frame>(Render("keyed", {}));
  }
  static void TearDownTestSuite() {
    delete keyed_;
    delete dir_;
  }

  // The first frames of the street clip keyed by saliency into 16-bit PNGs `name`_N.png, with the
  // extra arguments; the frames written.
  static std::vector<Frame> Render(const std::string& name, std::vector<std::string> extra,
                                   const std::string& frames = "0-2") {
    // The frames are read back by the same pattern they are written to, so a name used twice could
    // pick up frames of the earlier render.
    std::vector<std::string> arguments = {"render",       DataFile("render/street.mp4"),
                                          "-o",           *dir_ / (name + "_%d.png"),
                                          "--recognizer", "saliency",
                                          "--png-bits",   "16",
                                          "--frames",     frames};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const ProgramRun run = Quillmatte(arguments);
    // ASSERT macros need a function that returns void, so a failure is recorded here and an empty
    // list returned, which does not match the size callers expect.
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return run.exit_code == 0 ? qm::video::testing::read_all(*dir_ / (name + "_%d.png")) : std::vector<Frame>{};
  }

  // Calls `check(keyed, finished, p)` for every sample offset p of a pixel of the keyed frames.
  template <typename Check>
  static void EachPixel(const std::vector<Frame>& finished, Check check) {
    // Sizes are checked before indexing, so a render of another length or picture size stops here
    // and is not read out of bounds. `check` must return void to use ASSERT macros.
    ASSERT_EQ(finished.size(), keyed_->size());
    for (std::size_t f = 0; f < finished.size(); ++f) {
      ASSERT_EQ(finished[f].rgba.size(), (*keyed_)[f].rgba.size());
      for (std::size_t p = 0; p < finished[f].rgba.size(); p += 4) check((*keyed_)[f], finished[f], p);
    }
  }

  // How many pixels of the keyed frames have the matte at 0 and at 1: the tests need both.
  static void ExpectBothSides() {
    // The pixel checks sit behind conditions on the matte and would pass without testing anything
    // if no pixel met them.
    std::size_t clear = 0;
    std::size_t solid = 0;
    for (const Frame& frame : *keyed_) {
      // Starts at 3 to visit the alpha sample of each RGBA pixel.
      for (std::size_t p = 3; p < frame.rgba.size(); p += 4) {
        clear += frame.rgba[p] == 0;
        solid += frame.rgba[p] == kOpaque;
      }
    }
    ASSERT_GT(clear, 1000u);
    ASSERT_GT(solid, 100u);
  }

  // Static because SetUpTestSuite runs before any test object exists.
  static ScratchDir* dir_;
  static std::vector<Frame>* keyed_;
};

ScratchDir* FinishedShot::dir_ = nullptr;
std::vector<Frame>* FinishedShot::keyed_ = nullptr;

TEST_F(FinishedShot, AColourBackgroundShowsExactlyWhereTheMatteIsClear) {
  ExpectBothSides();
  EachPixel(Render("green", {"--background", "#00b140"}), [](const Frame& keyed, const Frame& shot, std::size_t p) {
    // Over a background the shot is opaque throughout, including where the matte is soft.
    ASSERT_EQ(shot.rgba[p + 3], kOpaque);
    if (keyed.rgba[p + 3] == 0) {
      ASSERT_EQ(shot.rgba[p], 0);
      // Multiplying by 257 widens 8 bits to 16 exactly: 255 becomes 65535, and 0xb1 (177) becomes
      // 45489.
      ASSERT_EQ(shot.rgba[p + 1], 0xb1 * 257);
      ASSERT_EQ(shot.rgba[p + 2], 0x40 * 257);
    } else if (keyed.rgba[p + 3] == kOpaque) {
      for (int c = 0; c < 3; ++c) ASSERT_EQ(shot.rgba[p + c], keyed.rgba[p + c]);
    }
  });
}

TEST_F(FinishedShot, InvertKeepsTheBackgroundAndInvertsTheGreyMatte) {
  EachPixel(Render("inverted", {"--invert"}), [](const Frame& keyed, const Frame& shot, std::size_t p) {
    // Colours must match even under a clear matte, which holds only if they are not multiplied by
    // alpha. Alpha alone turns over: 20000 becomes 45535.
    for (int c = 0; c < 3; ++c) ASSERT_EQ(shot.rgba[p + c], keyed.rgba[p + c]);
    ASSERT_EQ(shot.rgba[p + 3], kOpaque - keyed.rgba[p + 3]);
  });
  // Showing the mask alone puts the matte in the colour samples and leaves alpha opaque, so the
  // inversion is looked for in the colours here.
  const std::vector<Frame> matte = Render("matte", {"--show-mask-only"});
  const std::vector<Frame> inverted = Render("matte_inverted", {"--show-mask-only", "--invert"});
  ASSERT_EQ(matte.size(), inverted.size());
  for (std::size_t f = 0; f < matte.size(); ++f) {
    for (std::size_t p = 0; p < matte[f].rgba.size(); p += 4) {
      for (int c = 0; c < 3; ++c) ASSERT_EQ(inverted[f].rgba[p + c], kOpaque - matte[f].rgba[p + c]);
      ASSERT_EQ(inverted[f].rgba[p + 3], kOpaque);
    }
  }
  // Inverted over a colour: the colour now fills where the subject was.
  EachPixel(Render("cut_out", {"--invert", "--background", "white"}),
            [](const Frame& keyed, const Frame& shot, std::size_t p) {
              // Solid pixels of the reference are clear once inverted, so the white background
              // must show there unmixed.
              if (keyed.rgba[p + 3] == kOpaque) {
                for (int c = 0; c < 3; ++c) ASSERT_EQ(shot.rgba[p + c], kOpaque);
              }
            });
}

TEST_F(FinishedShot, ABlurredBackgroundLeavesTheSubjectSharp) {
  std::size_t changed = 0;
  EachPixel(Render("blurred", {"--background", "blur:12"}), [&](const Frame& keyed, const Frame& shot, std::size_t p) {
    ASSERT_EQ(shot.rgba[p + 3], kOpaque);
    if (keyed.rgba[p + 3] == kOpaque) {
      for (int c = 0; c < 3; ++c) ASSERT_EQ(shot.rgba[p + c], keyed.rgba[p + c]);
    } else if (keyed.rgba[p + 3] == 0) {
      // Counts clear pixels whose red sample moved. The keyed frame still holds the input's colour
      // there, so a difference comes from the blur.
      changed += shot.rgba[p] != keyed.rgba[p];
    }
  });
  // A single pixel may keep its value when blurred, as in a flat area, so the test asks for many
  // changes and not for a change everywhere.
  EXPECT_GT(changed, 1000u);
}

// The host's clean edges and the effect's control alike.
TEST_F(FinishedShot, CleanEdgesChangesColoursOnlyWhereTheMatteIsSoft) {
  for (const std::string option : {"--clean-edges", "--clean-edge-colours"}) {
    SCOPED_TRACE(option);
    std::size_t soft_changed = 0;
    // The option becomes part of the file name, which keeps the two renders apart in the shared
    // folder.
    EachPixel(Render("clean" + option, {option}), [&](const Frame& keyed, const Frame& shot, std::size_t p) {
      ASSERT_EQ(shot.rgba[p + 3], keyed.rgba[p + 3]);
      const bool soft = keyed.rgba[p + 3] != 0 && keyed.rgba[p + 3] != kOpaque;
      bool changed = false;
      for (int c = 0; c < 3; ++c) changed = changed || shot.rgba[p + c] != keyed.rgba[p + c];
      if (!soft) {
        // Clear and solid pixels have no mixed edge colour to correct, so they must stay exactly
        // as they were.
        ASSERT_FALSE(changed);
      }
      soft_changed += changed;
    });
    // Without this an option that did nothing would pass. The count starts again for each option.
    EXPECT_GT(soft_changed, 100u);
  }
}

TEST_F(FinishedShot, AClipBackgroundGoesInStepAndHoldsItsLastFrame) {
  // Three frames of another size, frame i a grey of 40 + 60 i.
  std::vector<Frame> backdrop;
  for (int i = 0; i < 3; ++i) {
    Frame frame;
    frame.Resize(64, 64);
    // The three greys are 40, 100 and 160 in 8 bits, far enough apart to tell which backdrop frame
    // was used.
    std::fill(frame.rgba.begin(), frame.rgba.end(), static_cast<std::uint16_t>((40 + 60 * i) * 257));
    backdrop.push_back(frame);
  }
  WriteClip(*dir_ / "backdrop.mkv", backdrop);
  // Frames 1 to 4 against the backdrop's 1, 2, 2, 2.
  const std::vector<Frame> shots = Render("over_clip", {"--background", *dir_ / "backdrop.mkv"}, "1-4");
  ASSERT_EQ(shots.size(), 4u);
  // The shared reference covers frames 0 to 2 only, so this range needs its own.
  const std::vector<Frame> keyed = Render("keyed_range", {}, "1-4");
  for (std::size_t f = 0; f < shots.size(); ++f) {
    // f counts from 0 while the range starts at 1: f = 0 gives backdrop frame 1, grey 100; f = 1
    // gives frame 2, grey 160; f = 3 would be frame 4 and is held at 2, again 160.
    const int grey = 40 + 60 * static_cast<int>(std::min<std::size_t>(f + 1, 2));
    std::size_t clear = 0;
    for (std::size_t p = 0; p < shots[f].rgba.size(); p += 4) {
      if (keyed[f].rgba[p + 3] != 0) continue;
      ++clear;
      // The tolerance of 257 is one 8-bit step, room for rounding on the way through the clip and
      // the resize.
      for (int c = 0; c < 3; ++c) ASSERT_NEAR(shots[f].rgba[p + c], grey * 257, 257) << "frame " << f + 1;
    }
    EXPECT_GT(clear, 1000u);
  }
}

TEST_F(FinishedShot, OptionsThatCannotGoTogetherAreRefused) {
  const std::string clip = DataFile("render/street.mp4");
  const ProgramRun matte =
      Quillmatte({"render", clip, "-o", *dir_ / "x.png", "--show-mask-only", "--background", "red"});
  EXPECT_EQ(matte.exit_code, 2);
  EXPECT_NE(matte.err.find("--background"), std::string::npos) << matte.err;
  // Nothing to clean in a matte alone, by either name of clean edges.
  const std::pair<std::string, std::string> refused[] = {{"--show-mask-only", "--clean-edges"},
                                                         {"--show-mask-only", "--clean-edge-colours"}};
  for (const auto& [first, second] : refused) {
    const ProgramRun run = Quillmatte({"render", clip, "-o", *dir_ / "x.png", first, second});
    EXPECT_EQ(run.exit_code, 2) << first << " " << second;
    // The message must name the second option of the pair, the one that has no use beside the
    // first.
    EXPECT_NE(run.err.find(second), std::string::npos) << run.err;
  }
  WriteClip(*dir_ / "behind.mkv", {qm::video::testing::pattern_frame(32, 32, 0)});
  const ProgramRun over_itself =
      Quillmatte({"render", clip, "-o", *dir_ / "behind.mkv", "--background", *dir_ / "behind.mkv"});
  // Writing over the background is a fault of the output, status 4, while the other refusals here
  // are usage, status 2.
  EXPECT_EQ(over_itself.exit_code, 4) << over_itself.err;
  const ProgramRun bad = Quillmatte({"render", clip, "-o", *dir_ / "x.png", "--background", "#abc"});
  EXPECT_EQ(bad.exit_code, 2);
  // The refused renders to x.png share this path, so one check shows that none of them left a
  // file.
  EXPECT_FALSE(std::filesystem::exists(*dir_ / "x.png"));
}

}  // namespace
