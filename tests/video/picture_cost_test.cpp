// Pictures refused from their headers before they are decoded: CMYK TIFFs, whose colours FFmpeg's
// decoder gets wrong, and pictures beyond an input's bound on pixels.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "test_media.h"

namespace qm::video {
namespace {

using testing::ScratchDir;

struct TiffCase {
  const char* name;
  const char* mode;  // libtiff's: "w" classic, "w8" big TIFF; "b" big-endian
  int photometric;
  int bits;
  // True means opening the file must throw; false means it must decode to exact red.
  bool refused;
};

// A 4 x 2 TIFF whose every pixel is the first colour of its kind at full strength and the rest 0:
// cyan (CMYK) or red (RGB).
void write_tiff(const std::string& path, const TiffCase& c) {
  TIFF* tiff = TIFFOpen(path.c_str(), c.mode);
  ASSERT_NE(tiff, nullptr);
  // Neither kind stores an alpha sample, so the full alpha checked after reading has to come from
  // the reader.
  const int samples = c.photometric == PHOTOMETRIC_SEPARATED ? 4 : 3;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 4);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 2);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, c.bits);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, c.photometric);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 2);
  // Whole bytes only: a depth below 8 would give 0 here and leave the row empty.
  const int bytes = c.bits / 8;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(4 * samples * bytes), 0);
  // With every byte of the sample 0xff, the row reads the same in either byte order. For 16-bit
  // CMYK a pixel takes 4 * 2 = 8 bytes, so x = 1 sets bytes 8 and 9.
  for (int x = 0; x < 4; ++x) std::fill_n(row.begin() + x * samples * bytes, bytes, 0xff);
  for (std::uint32_t y = 0; y < 2; ++y) ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), y, 0), 1);
  // Closing writes out the directory with the tags; until then the file cannot be read back.
  TIFFClose(tiff);
}

// The sequence test below picks entries 0 and 4 by position, so they must stay a CMYK and an RGB
// picture of equal depth.
const TiffCase kTiffs[] = {
    {"Cmyk16", "w", PHOTOMETRIC_SEPARATED, 16, true}, {"Cmyk16BigEndian", "wb", PHOTOMETRIC_SEPARATED, 16, true},
    {"Cmyk8", "w", PHOTOMETRIC_SEPARATED, 8, true},   {"Cmyk16BigTiff", "w8", PHOTOMETRIC_SEPARATED, 16, true},
    {"Rgb16", "w", PHOTOMETRIC_RGB, 16, false},       {"Rgb8BigEndian", "wb", PHOTOMETRIC_RGB, 8, false},
};

class TiffColours : public ::testing::TestWithParam<TiffCase> {};

TEST_P(TiffColours, CmykIsRefusedAndRgbReadsTrue) {
  const ScratchDir dir;
  const std::string path = dir / "picture.tif";
  write_tiff(path, GetParam());
  // The same picture is opened by its own name, then through a pattern that matches one file, as
  // both routes must check the header.
  for (const std::string& input : {path, std::string(dir / "seq_%d.tif")}) {
    SCOPED_TRACE(input);
    if (input != path) std::filesystem::copy_file(path, dir / "seq_0.tif");
    if (GetParam().refused) {
      // The constructor itself has to throw: no Read is called in this branch.
      try {
        FrameSource source(input);
        ADD_FAILURE() << "accepted";
      } catch (const VideoError& error) {
        EXPECT_EQ(error.side(), Side::kInput);
        EXPECT_NE(std::string(error.what()).find("is a CMYK TIFF"), std::string::npos) << error.what();
      }
      continue;
    }
    const std::vector<Frame> frames = testing::read_all(input);
    ASSERT_EQ(frames.size(), 1u);
    // One step is one RGBA pixel. An 8-bit 0xff must widen to 65535 (255 * 257), so both depths
    // share these expected values.
    for (std::size_t p = 0; p < frames[0].rgba.size(); p += 4) {
      EXPECT_EQ(frames[0].rgba[p], 65535);
      EXPECT_EQ(frames[0].rgba[p + 1], 0);
      EXPECT_EQ(frames[0].rgba[p + 3], 65535);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, TiffColours, ::testing::ValuesIn(kTiffs),
                         [](const auto& test) { return std::string(test.param.name); });

// A later CMYK picture of a sequence is refused when it is reached, before it is decoded.
TEST(TiffColours, CmykInTheMiddleOfASequenceIsRefused) {
  const ScratchDir dir;
  write_tiff(dir / "seq_0.tif", kTiffs[4]);
  write_tiff(dir / "seq_1.tif", kTiffs[0]);
  FrameSource source(dir / "seq_%d.tif");
  Frame frame;
  // Opening the sequence and reading its first picture must succeed, so the error can only come
  // from the second Read.
  EXPECT_TRUE(source.Read(frame));
  try {
    source.Read(frame);
    ADD_FAILURE() << "read the CMYK picture";
  } catch (const VideoError& error) {
    // The message has to name the offending file, not the pattern that was opened.
    EXPECT_NE(std::string(error.what()).find("seq_1.tif\" is a CMYK TIFF"), std::string::npos) << error.what();
  }
}

struct LimitCase {
  const char* name;
  // Creates its files in dir and returns the input to open, which may be a pattern and not a file.
  std::string (*make)(const ScratchDir& dir);
  bool refused;
};

std::string jpeg_of(const ScratchDir& dir, const std::string& size) {
  const std::string path = dir / ("picture_" + size + ".jpg");
  EXPECT_EQ(testing::run_program(
                {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=c=red:size=" + size, "-frames:v", "1", path}),
            0);
  return path;
}

// A PNG whose header alone states 16000 x 16000 pixels.
std::string png_header_of_16000(const ScratchDir& dir) {
  const std::string path = dir / "header.png";
  // The length is given because the literal holds zero bytes, and a string built without it would
  // end at the first. The temporary stream closes at the end of the statement, so the file is
  // complete before its path is returned.
  std::ofstream(path, std::ios::binary) << std::string(
      "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x3e\x80\0\0\x3e\x80\x08\x06\0\0\0\0\0\0\0", 33);
  return path;
}

// The bound is inclusive: 50 x 20 = 1000 pixels pass and 52 x 20 = 1040 do not. The expected
// message below spells out 1000, so the two must change together.
constexpr std::int64_t kLimit = 1000;

const LimitCase kLimits[] = {
    {"JpegAtTheLimit", [](const ScratchDir& dir) { return jpeg_of(dir, "50x20"); }, false},
    {"JpegPastTheLimit", [](const ScratchDir& dir) { return jpeg_of(dir, "52x20"); }, true},
    {"PngStatingMore", png_header_of_16000, true},
    {"SequenceOfLargerPictures",
     [](const ScratchDir& dir) {
       // 50 x 30 = 1500 pixels, past the bound. The rename gives the picture the number that the
       // returned pattern looks for.
       jpeg_of(dir, "50x30");
       std::filesystem::rename(dir / "picture_50x30.jpg", dir / "seq_0.jpg");
       return dir / "seq_%d.jpg";
     },
     true},
};

class PixelBound : public ::testing::TestWithParam<LimitCase> {};

TEST_P(PixelBound, RefusesLargerPicturesNamingTheirRole) {
  const ScratchDir dir;
  const std::string input = GetParam().make(dir);
  const PixelLimit limit{kLimit, "a test input"};
  if (!GetParam().refused) {
    // The width fits the one accepted case; another accepted case would have to be 50 wide too.
    EXPECT_EQ(FrameSource(input, limit).info().width, 50);
    return;
  }
  try {
    FrameSource source(input, limit);
    ADD_FAILURE() << "accepted";
  } catch (const VideoError& error) {
    EXPECT_EQ(error.side(), Side::kInput);
    // The text joins the limit's count and its role, so a refusal tells the user which input was
    // too large.
    EXPECT_NE(std::string(error.what()).find("more than the 1000 a test input may have"), std::string::npos)
        << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, PixelBound, ::testing::ValuesIn(kLimits),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace qm::video
