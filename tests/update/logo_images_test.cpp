/*
 * Checks which logo a language gets, how it is decoded and what the caller receives when that
 * fails. The fixture lays out a resource folder with two tiny PNGs of different sizes, so the size
 * of the result tells which file was read. Failures show up as a line on standard output and an
 * empty image, not as a null pointer, so those tests capture the output around the call. The last
 * suite leaves the loader out and decodes the real pictures directly.
 */
#include <gtest/gtest.h>
#include <lodepng.h>

#include <string>
#include <vector>

#include "panel/MyUIImage.h"
#include "support/TempDir.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

void WritePng(const std::filesystem::path& path, unsigned width, unsigned height,
              const std::vector<unsigned char>& rgba) {
  std::filesystem::create_directories(path.parent_path());
  // A failed ASSERT leaves only this helper, not the calling test, which goes on without the file.
  ASSERT_EQ(lodepng::encode(path.string(), rgba, width, height), 0u);
}

class LogoImages : public testing::Test {
 protected:
  void SetUp() override {
    WritePng(resources_ / "Lumafair_logo.png", 2, 1, {255, 0, 0, 128, 1, 2, 3, 4});
    WritePng(resources_ / "Lumafair_zh_CN_logo.png", 1, 3, {10, 20, 30, 255, 40, 50, 60, 0, 70, 80, 90, 100});
  }

  // The closing slash is required: file names are appended directly, as the icon test's expected
  // path shows.
  std::string Path() const { return resources_.string() + "/"; }

  TempDir dir_;
  std::filesystem::path resources_ = dir_ / "Quillmatte.plugin/Contents/Resources";
};

struct LanguageCase {
  const char* language;
  int32_t width;
  int32_t height;
};

class LogoLanguage : public LogoImages, public testing::WithParamInterface<LanguageCase> {};

TEST_P(LogoLanguage, OnlyChineseHasItsOwnLogo) {
  const MyUIImage images(Path());
  const auto logo = images.get_logoimage(GetParam().language);
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->width, GetParam().width);
  EXPECT_EQ(logo->height, GetParam().height);
  // Four bytes per pixel, so 1 x 3 gives 12. The cast comes first so that the product is computed
  // as std::size_t.
  EXPECT_EQ(logo->pixels.size(), static_cast<std::size_t>(GetParam().width) * GetParam().height * 4);
  EXPECT_EQ(logo->error, 0u);
}

// The match is exact: zh_TW, a trailing space and an empty language all get the 2 x 1 default
// logo.
INSTANTIATE_TEST_SUITE_P(Languages, LogoLanguage,
                         testing::Values(LanguageCase{"zh_CN", 1, 3}, LanguageCase{"en_US", 2, 1},
                                         LanguageCase{"fr_FR", 2, 1}, LanguageCase{"", 2, 1},
                                         LanguageCase{"zh_TW", 2, 1}, LanguageCase{"zh_CN ", 2, 1}));

// Premultiplying would turn the first pixel's red from 255 into 128, so this half-transparent
// value reveals any such change.
TEST_F(LogoImages, PixelsStayStraightRgba) {
  const auto logo = MyUIImage(Path()).get_logoimage("en_US");
  EXPECT_EQ(logo->pixels, (std::vector<unsigned char>{255, 0, 0, 128, 1, 2, 3, 4}));
}

TEST_F(LogoImages, MissingFileSaysDecoderErrorOnceAndGivesAnEmptyImage) {
  const MyUIImage images(Path() + "elsewhere/");
  CaptureStdout();
  const auto logo = images.get_logoimage("zh_CN");
  // A single message shows that a missing Chinese logo is not followed by an attempt at the
  // default one, which is missing here as well.
  EXPECT_EQ(GetCapturedStdout(), "decoder error 78: failed to open file for reading\n");
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->width, 0);
  EXPECT_EQ(logo->height, 0);
  EXPECT_TRUE(logo->pixels.empty());
  // The error field stays 0 even now, so a caller has to recognise the failure by the zero size or
  // the empty pixels.
  EXPECT_EQ(logo->error, 0u);
}

TEST_F(LogoImages, CorruptFileSaysDecoderError) {
  // The eight signature bytes are correct and the rest is not, so decoding fails beyond the
  // signature check.
  WriteFile(resources_ / "Lumafair_logo.png", "\x89PNG\r\n\x1a\nnot really");
  CaptureStdout();
  const auto logo = MyUIImage(Path()).get_logoimage("en_US");
  const std::string said = GetCapturedStdout();
  EXPECT_EQ(said.rfind("decoder error ", 0), 0u);
  // The first line break is also the last character, so exactly one line was printed. The error
  // number is left open.
  EXPECT_EQ(said.find('\n'), said.size() - 1);
  EXPECT_EQ(logo->width, 0);
  EXPECT_TRUE(logo->pixels.empty());
}

// A few kilobytes of PNG claiming 8000 x 8000 one-bit pixels: 8 MB of image data, 256 MB once
// RGBA. Image data past 4 MiB is refused; a million RGBA pixels still decode.
TEST_F(LogoImages, ImageDataBeyond4MiBIsRefused) {
  lodepng::State grey;
  grey.info_raw.colortype = grey.info_png.color.colortype = LCT_GREY;
  grey.info_raw.bitdepth = grey.info_png.color.bitdepth = 1;
  // Keeps the encoder from choosing another pixel format, so that the file really holds one-bit
  // grey.
  grey.encoder.auto_convert = 0;
  std::vector<unsigned char> png;
  // A row takes 8000 / 8 = 1000 bytes, so 8000 rows make 8,000,000 zero bytes, which compress very
  // well.
  ASSERT_EQ(lodepng::encode(png, std::vector<unsigned char>(8000 / 8 * 8000), 8000, 8000, grey), 0u);
  ASSERT_EQ(lodepng::save_file(png, (resources_ / "Lumafair_logo.png").string()), 0u);
  // Even stored as RGBA this needs only 1000 rows of 4000 bytes plus a filter byte each, 4,001,000
  // in all, below the 4,194,304 of 4 MiB.
  WritePng(resources_ / "Lumafair_zh_CN_logo.png", 1000, 1000, std::vector<unsigned char>(1000 * 1000 * 4, 7));

  CaptureStdout();
  const auto bomb = MyUIImage(Path()).get_logoimage("en_US");
  EXPECT_EQ(GetCapturedStdout(),
            "decoder error 109: tried to decompress zlib or deflate data larger than desired max_output_size\n");
  EXPECT_EQ(bomb->width, 0);
  EXPECT_TRUE(bomb->pixels.empty());
  const auto large = MyUIImage(Path()).get_logoimage("zh_CN");
  EXPECT_EQ(large->width, 1000);
  EXPECT_EQ(large->pixels.size(), 1000u * 1000 * 4);
}

// The folder does not exist, yet the icon is not null and carries its full path.
TEST_F(LogoImages, IconIsReferencedNotRead) {
  const MyUIImage images(Path() + "elsewhere/");
  const NSImageRef icon = images.get_mac_ico();
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->filePath(), Path() + "elsewhere/Lumafairico.png");
}

// The shipped assets: the strips fit the panel's 600 x 32 control, the icon is square, and
// none of them is blank.
struct Asset {
  const char* file;
  bool strip;
};

class ShippedAsset : public testing::TestWithParam<Asset> {};

TEST_P(ShippedAsset, DecodesAndFits) {
  std::vector<unsigned char> rgba;
  unsigned width = 0;
  unsigned height = 0;
  ASSERT_EQ(lodepng::decode(rgba, width, height, std::string(QUILLMATTE_LOGO_DIR "/") + GetParam().file), 0u);
  if (GetParam().strip) {
    EXPECT_LE(width, 600u);
    EXPECT_GE(width, 100u);
    EXPECT_EQ(height, 32u);
  } else {
    EXPECT_EQ(width, height);
  }
  std::size_t opaque = 0;
  std::size_t clear = 0;
  // Starts at the first alpha byte and moves on by one pixel of four bytes.
  for (std::size_t i = 3; i < rgba.size(); i += 4) {
    opaque += rgba[i] == 255 ? 1 : 0;
    clear += rgba[i] == 0 ? 1 : 0;
  }
  // More than a tenth of the pixels must be fully opaque: a 600 x 32 strip has 19,200 pixels and
  // needs over 1,920.
  EXPECT_GT(opaque, rgba.size() / 4 / 10);  // drawn, not a placeholder
  EXPECT_GT(clear, 0u);                     // on a transparent ground
}

INSTANTIATE_TEST_SUITE_P(Bundle, ShippedAsset,
                         testing::Values(Asset{"Lumafair_logo.png", true}, Asset{"Lumafair_zh_CN_logo.png", true},
                                         Asset{"Lumafairico.png", false}));

}  // namespace
