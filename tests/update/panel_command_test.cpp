// `quillmatte panel` with the real bundle: the strip the editor shows and the Info panel lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <lodepng.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace {

using testing::HasSubstr;

// Runs the panel command as a separate process and checks the strip it writes as a PNG, the log
// and the Info panel lines it prints. The expected strip is computed here: the logo file is
// decoded, blended over the ground colour and compared with the output channel by channel. Tests
// that change or remove a logo work on a copy of the bundle in the fixture's temporary directory,
// which also serves as the home directory.
constexpr unsigned char kBackground[3] = {38, 38, 38};

struct Image {
  std::vector<unsigned char> rgba;
  unsigned width = 0;
  unsigned height = 0;
};

// A failed decode is reported without stopping the test, so callers check the size or the
// emptiness of the result before they index into it.
Image Decode(const std::filesystem::path& path) {
  Image image;
  EXPECT_EQ(lodepng::decode(image.rgba, image.width, image.height, path.string()), 0u) << path;
  return image;
}

// What a straight-alpha pixel looks like over the panel's ground.
std::vector<unsigned char> OverBackground(const unsigned char* rgba) {
  // Starts opaque; only the colour channels are overwritten. Red 255 at alpha 128 over 38 gives
  // (255 * 128 + 38 * 127) / 255 = 146.9, rounded to 147.
  std::vector<unsigned char> out(4, 255);
  for (int c = 0; c < 3; ++c) {
    out[c] = static_cast<unsigned char>(std::lround((rgba[c] * rgba[3] + kBackground[c] * (255 - rgba[3])) / 255.0));
  }
  return out;
}

// Every pixel of the strip: the logo at its own size from the top-left corner, the ground
// elsewhere (allowing one level of rounding).
void ExpectLogoAtTopLeft(const Image& strip, const Image& logo) {
  // The loop below indexes rgba by these sizes, so a strip of another size must leave this helper
  // before any pixel is read.
  ASSERT_EQ(strip.width, 600u);
  ASSERT_EQ(strip.height, 32u);
  int wrong = 0;
  for (unsigned y = 0; y < strip.height; ++y) {
    for (unsigned x = 0; x < strip.width; ++x) {
      const unsigned char* got = &strip.rgba[(y * strip.width + x) * 4];
      std::vector<unsigned char> want = {kBackground[0], kBackground[1], kBackground[2], 255};
      // An Image{} has zero width and height, so this never applies to it and the whole strip must
      // be ground.
      if (x < logo.width && y < logo.height) want = OverBackground(&logo.rgba[(y * logo.width + x) * 4]);
      // Counts wrong channels, so that a bad strip gives one failure with a total and not up to
      // 76,800 separate ones.
      for (int c = 0; c < 4; ++c) wrong += std::abs(got[c] - want[c]) > 1 ? 1 : 0;
    }
  }
  EXPECT_EQ(wrong, 0);
}

class PanelCommand : public testing::Test {
 protected:
  // The program and command name go in front of the test's own arguments. HOME is the temporary
  // directory, which is where the language test writes its preferences file.
  Finished Panel(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {QUILLMATTE_PROGRAM, "panel"});
    return RunProgram(arguments, {{"HOME", dir_.path().string()}, {"QUILLMATTE_UPDATE_BASE", "http://127.0.0.1:9"}});
  }

  // A copy of the bundle whose resources the test may change.
  std::filesystem::path CopyBundle() {
    const std::filesystem::path copy = dir_ / "Quillmatte.plugin";
    std::filesystem::copy(QUILLMATTE_BUNDLE, copy, std::filesystem::copy_options::recursive);
    return copy;
  }

  TempDir dir_;
  std::filesystem::path strip_ = dir_ / "strip.png";
  std::filesystem::path log_ = dir_ / "plugin.log";
};

struct LanguageLogo {
  const char* language;
  const char* host;
  const char* logo;
};

class PanelLanguage : public PanelCommand, public testing::WithParamInterface<LanguageLogo> {};

TEST_P(PanelLanguage, StripShowsTheLogoOfTheLanguage) {
  std::vector<std::string> arguments = {"-o", strip_.string(), "--host", GetParam().host, "--log", log_.string()};
  // The std::string makes this a comparison of text; two const char* values would be compared as
  // pointers.
  if (GetParam().host == std::string("premiere")) {
    // Premiere Pro's language is its preferences file's.
    std::filesystem::create_directories(dir_ / "Library/Preferences");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the command runs.
    std::ofstream(dir_ / "Library/Preferences/com.Adobe.Premiere Pro.23.plist")
        << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Language</key><string>" << GetParam().language
        << "</string></dict></plist>";
  } else {
    arguments.insert(arguments.end(), {"--lang", GetParam().language});
  }
  const Finished done = Panel(arguments);
  ASSERT_EQ(done.exit_code, 0) << done.err;
  EXPECT_EQ(done.out, "");
  ExpectLogoAtTopLeft(Decode(strip_), Decode(std::string(QUILLMATTE_BUNDLE "/Contents/Resources/") + GetParam().logo));
  EXPECT_THAT(ReadFile(log_), testing::Not(HasSubstr("decoder error")));
}

INSTANTIATE_TEST_SUITE_P(Languages, PanelLanguage,
                         testing::Values(LanguageLogo{"zh_CN", "ae", "Lumafair_zh_CN_logo.png"},
                                         LanguageLogo{"en_US", "ae", "Lumafair_logo.png"},
                                         LanguageLogo{"de_DE", "ae", "Lumafair_logo.png"},
                                         LanguageLogo{"zh_CN", "premiere", "Lumafair_zh_CN_logo.png"},
                                         LanguageLogo{"en_US", "premiere", "Lumafair_logo.png"}));

TEST_F(PanelCommand, MissingLogoSaysDecoderErrorOnceAndLeavesTheStripEmpty) {
  const std::filesystem::path bundle = CopyBundle();
  std::filesystem::remove(bundle / "Contents/Resources/Lumafair_logo.png");
  const Finished done = Panel({"-o", strip_.string(), "--plugin", bundle.string(), "--log", log_.string()});
  ASSERT_EQ(done.exit_code, 0) << done.err;
  const std::string log = ReadFile(log_);
  // Equal positions mean at most one match, since both searches give npos when there is none; the
  // next check shows that there is one.
  EXPECT_EQ(log.find("decoder error "), log.rfind("decoder error "));
  EXPECT_THAT(log, HasSubstr("decoder error 78: failed to open file for reading\n"));
  ExpectLogoAtTopLeft(Decode(strip_), Image{});
}

TEST_F(PanelCommand, LogoPixelsReachTheHostAsStraightBGRA) {
  const std::filesystem::path bundle = CopyBundle();
  const std::vector<unsigned char> half_red = {255, 0, 0, 128};
  // Replaces the logo in the copy with a single half-transparent red pixel.
  ASSERT_EQ(lodepng::encode((bundle / "Contents/Resources/Lumafair_logo.png").string(), half_red, 1, 1), 0u);
  const Finished done = Panel({"-o", strip_.string(), "--plugin", bundle.string()});
  ASSERT_EQ(done.exit_code, 0) << done.err;
  const Image strip = Decode(strip_);
  // Guards the four-byte read below against a failed decode.
  ASSERT_FALSE(strip.rgba.empty());
  // Green and blue are 38 * 127 / 255 = 18.9, so 19. With red and blue swapped on the way, 147
  // would come third instead of first.
  EXPECT_EQ(std::vector<unsigned char>(strip.rgba.begin(), strip.rgba.begin() + 4),
            (std::vector<unsigned char>{147, 19, 19, 255}));
}

struct InfoPanelCase {
  const char* host;
  const char* said;
};

class PanelEvents : public PanelCommand, public testing::WithParamInterface<InfoPanelCase> {};

// One command runs all three events and its whole output is compared, so their order and the
// absence of extra lines are checked too.
TEST_P(PanelEvents, MouseEventsWriteToTheInfoPanelOnlyInAfterEffects) {
  const Finished done = Panel({"--events", "click,drag,cursor", "--host", GetParam().host, "--log", log_.string()});
  ASSERT_EQ(done.exit_code, 0) << done.err;
  EXPECT_EQ(done.out, GetParam().said);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, PanelEvents,
    testing::Values(InfoPanelCase{"ae",
                                  "click: Info panel: \"ColorGrid - Do Click Event\" \"Adobe Systems, Inc.\"\n"
                                  "drag: Info panel: \"ColorGrid - Drag Event\" \"Adobe Systems, Inc.\"\n"
                                  "cursor: Info panel: \"ColorGrid - Change Cursor Event\" \"Adobe Systems, Inc.\"\n"},
                    InfoPanelCase{"premiere",
                                  "click: Info panel unchanged\ndrag: Info panel unchanged\n"
                                  "cursor: Info panel unchanged\n"}));

TEST_F(PanelCommand, UnknownEventIsOneClearError) {
  const Finished done = Panel({"--events", "hover"});
  EXPECT_EQ(done.exit_code, 2);  // a usage error
  EXPECT_EQ(done.err, "quillmatte panel: unknown event 'hover' (click, drag or cursor)\n");
}

}  // namespace
