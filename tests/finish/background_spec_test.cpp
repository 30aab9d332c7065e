// `--background SPEC`: colours, blurs and files are told apart, and what is none of them is
// refused with the forms SPEC may take.
#include <gtest/gtest.h>

#include <fstream>

#include "core/HostError.h"
#include "finish/BackgroundSpec.h"
#include "test_media.h"

using namespace qm;

namespace {

using Kind = BackgroundSpec::Kind;
using qm::video::testing::ScratchDir;

// One row of the table: the text given and what the parsed spec must then hold. Fields a kind has
// no use for are compared too, so a colour row expects radius 0 and a blur row a colour of zeros.
struct Accepted {
  const char* spec;
  Kind kind;
  std::array<std::uint16_t, 3> colour;
  int radius;
};

TEST(BackgroundSpec, ColoursAndBlursAreRead) {
  // Two hex digits widen to 16 bits by a factor of 257, so 0xff gives exactly 65535 and 0xb1 (177)
  // gives 45489. The radii 1 and 1000 are the ends of the accepted range.
  const Accepted cases[] = {
      {"#00b140", Kind::kColour, {0x00 * 257, 0xb1 * 257, 0x40 * 257}, 0},
      {"#FFffFF", Kind::kColour, {65535, 65535, 65535}, 0},
      {"#000000", Kind::kColour, {0, 0, 0}, 0},
      {"green", Kind::kColour, {0, 0x80 * 257, 0}, 0},
      {"Grey", Kind::kColour, {0x80 * 257, 0x80 * 257, 0x80 * 257}, 0},
      {"gray", Kind::kColour, {0x80 * 257, 0x80 * 257, 0x80 * 257}, 0},
      {"blur", Kind::kBlur, {}, kDefaultBlurRadius},
      {"blur:1", Kind::kBlur, {}, 1},
      {"BLUR:1000", Kind::kBlur, {}, 1000},
  };
  for (const Accepted& c : cases) {
    const BackgroundSpec spec = ParseBackground(c.spec);
    EXPECT_EQ(spec.kind, c.kind) << c.spec;
    EXPECT_EQ(spec.colour, c.colour) << c.spec;
    EXPECT_EQ(spec.radius, c.radius) << c.spec;
  }
}

TEST(BackgroundSpec, FilesAndSequencePatternsAreNamed) {
  const ScratchDir dir;
  // The file has to exist, as a missing one is refused below, but one byte that is no picture is
  // enough: parsing does not decode it.
  std::ofstream(dir / "backdrop.png") << "x";
  EXPECT_EQ(ParseBackground(dir / "backdrop.png").path, dir / "backdrop.png");
  EXPECT_EQ(ParseBackground(dir / "backdrop.png").kind, Kind::kFile);
  // A pattern is checked when the sequence is opened.
  EXPECT_EQ(ParseBackground(dir / "bg_%04d.png").kind, Kind::kFile);
}

TEST(BackgroundSpec, WhatIsNoneOfThemIsRefusedAsAUsageError) {
  const ScratchDir dir;
  // Near misses. "#-12345" has the right length, so counting characters is not enough; 0 and 1001
  // lie just outside the radii accepted above; "blurry" and "greenish" only begin with a known
  // word; the last is a folder, not a file.
  const std::string refused[] = {"",       "#12345",   "#1234567",          "#12345g",          "#-12345",
                                 "blur:",  "blur:0",   "blur:-3",           "blur:1001",        "blur:4x",
                                 "blurry", "greenish", dir / "missing.png", dir.path().string()};
  for (const std::string& spec : refused) {
    try {
      ParseBackground(spec);
      // Reached only when nothing was thrown; it does not end the test, so the remaining specs are
      // still tried.
      ADD_FAILURE() << "accepted \"" << spec << "\"";
    } catch (const HostError& error) {
      EXPECT_EQ(error.status(), ExitStatus::kUsage) << spec;
      EXPECT_NE(std::string(error.what()).find("give #RRGGBB, a colour name, blur[:RADIUS] or a picture or video file"),
                std::string::npos)
          << error.what();
    }
  }
}

}  // namespace
