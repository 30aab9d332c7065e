// `quillmatte render` on a real clip: ProRes 4444 carrying the matte as alpha, grey matte
// sequences, and renders split into frame ranges that join into the whole render.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "render_support.h"

using namespace render_test;
using qm::video::Frame;
using qm::video::testing::ScratchDir;

namespace {

// The clip's length, on which other numbers here rest: the ranges of SplitRender add up to it, and
// the progress bar test spells it out as "rendered 8 frames".
constexpr int kClipFrames = 8;

std::string Clip() { return DataFile("render/street.mp4"); }

// The defaults double as the answer for a file that cannot be read: an empty codec name and no
// alpha, which fail the caller's expectations without a separate error path.
struct StreamFormat {
  std::string codec;
  bool alpha = false;
};

// The codec and whether the pixel format has alpha, as ffprobe reports them.
StreamFormat Probe(const std::string& path) {
  // Must start as null so that avformat_open_input allocates the context. On failure that call
  // frees it itself, so the early return leaks nothing.
  AVFormatContext* context = nullptr;
  StreamFormat format;
  if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) != 0) return format;
  // Exactly one stream is accepted: an output with a second stream, such as audio, keeps the empty
  // defaults and so fails the codec check.
  if (avformat_find_stream_info(context, nullptr) >= 0 && context->nb_streams == 1) {
    const AVCodecParameters* parameters = context->streams[0]->codecpar;
    format.codec = avcodec_get_name(parameters->codec_id);
    // The descriptor is null for a pixel format that libavutil does not know, or when the probe
    // found none, hence the null test before its flags are read.
    const AVPixFmtDescriptor* pixels = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(parameters->format));
    format.alpha = pixels != nullptr && (pixels->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
  }
  avformat_close_input(&context);
  return format;
}

// Reads in binary so that PNG bytes compare unchanged. A file that cannot be opened gives an empty
// string, not an error.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Checks a successful run by its two output streams. The expectations are not fatal, so a caller
// goes on to its own checks after a failure here.
void ExpectRendered(const ProgramRun& run, int frames) {
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "");
  // Only progress and the summary: no plug-in line and no validation report reaches standard error.
  const std::string count = std::to_string(frames);
  // The summary has to follow the 100% line directly; anything printed between the two breaks this
  // match.
  EXPECT_NE(run.err.find("progress: 100% (" + count + "/" + count + " frames)\nrendered "), std::string::npos)
      << run.err;
  // With the progress taken out, the text must begin with the summary (rfind from position 0 is a
  // prefix test) and hold a single newline, so one extra line from anywhere fails.
  const std::string rest = WithoutProgress(run.err);
  EXPECT_EQ(rest.rfind("rendered " + count + " frames in ", 0), 0u) << run.err;
  EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 1) << run.err;
}

// Only builds the argument list, with the subcommand in front; the caller passes it to Quillmatte
// to run it.
std::vector<std::string> Render(const std::vector<std::string>& arguments) {
  std::vector<std::string> all{"render"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return all;
}

TEST(RenderOutput, ProResCarriesTheMatteAsAlphaAndMaskOnlyWritesGreyMattes) {
  const ScratchDir dir;
  const ProgramRun keyed =
      Quillmatte(Render({Clip(), "-o", dir / "out.mov", "--recognizer", "people_v2", "--log", dir / "plugin.log"}));
  ExpectRendered(keyed, kClipFrames);
  const ProgramRun mattes =
      Quillmatte(Render({Clip(), "-o", dir / "matte_%05d.png", "--recognizer", "people_v2", "--show-mask-only"}));
  ExpectRendered(mattes, kClipFrames);
  // The plug-in's lines went to the log.
  EXPECT_NE(Contents(dir / "plugin.log").find("Quillmatte AEPR"), std::string::npos);

  const StreamFormat format = Probe(dir / "out.mov");
  EXPECT_EQ(format.codec, "prores");
  EXPECT_TRUE(format.alpha);
  const qm::video::FrameSource input(Clip());
  const qm::video::FrameSource output(dir / "out.mov");
  EXPECT_EQ(output.info().width, input.info().width);
  EXPECT_EQ(output.info().height, input.info().height);
  EXPECT_EQ(output.info().frame_count, kClipFrames);
  EXPECT_EQ(output.info().frame_rate, input.info().frame_rate);

  const std::vector<Frame> frames = qm::video::testing::read_all(dir / "out.mov");
  ASSERT_EQ(frames.size(), static_cast<std::size_t>(kClipFrames));
  // The timing is the input's, counted from its first frame.
  const std::vector<Frame> inputs = qm::video::testing::read_all(Clip());
  ASSERT_EQ(inputs.size(), frames.size());
  // Input and output may count time in different units, so timestamps are compared in seconds: a
  // pts of 512 in a base of 1/12800 is 512 * 1 / 12800 = 0.04 s.
  const auto seconds = [](std::int64_t pts, qm::video::Rational base) {
    return static_cast<double>(pts) * base.num / base.den;
  };
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_DOUBLE_EQ(seconds(frames[i].pts, output.info().time_base),
                     seconds(inputs[i].pts - inputs[0].pts, input.info().time_base))
        << "frame " << i;
  }
  std::vector<std::string> expected_files;
  for (int i = 0; i < kClipFrames; ++i) {
    // Matte files are numbered from 0 with five digits, so frame 3 is matte_00003.png.
    char name[32];
    std::snprintf(name, sizeof name, "matte_%05d.png", i);
    expected_files.emplace_back(name);
    const std::vector<Frame> matte_frames = qm::video::testing::read_all(dir / name);
    ASSERT_EQ(matte_frames.size(), 1u) << name;
    const Frame& matte = matte_frames.front();
    double low = 0;
    double high = 0;
    // A constant alpha, for example fully opaque, could agree with an equally constant matte;
    // requiring some spread makes the comparison below mean something.
    cv::minMaxLoc(AlphaOf(frames[static_cast<std::size_t>(i)]), &low, &high);
    EXPECT_LT(low, high) << "frame " << i << ": the alpha is constant";
    // The matte is grey and opaque, and it is the keyed frame's alpha (8-bit PNG against
    // ProRes' 16-bit alpha: one 8-bit step).
    int grey_error = 0;
    int opacity_error = 0;
    // Each pixel is four 16-bit samples, R, G, B and A, so p steps by 4. Differences are taken as
    // int and can be negative, hence std::abs; the opacity difference cannot be, as 65535 is the
    // largest sample.
    for (std::size_t p = 0; p < matte.rgba.size(); p += 4) {
      grey_error = std::max(
          {grey_error, std::abs(matte.rgba[p] - matte.rgba[p + 1]), std::abs(matte.rgba[p] - matte.rgba[p + 2])});
      opacity_error = std::max(opacity_error, 65535 - matte.rgba[p + 3]);
    }
    EXPECT_EQ(grey_error, 0) << name;
    EXPECT_EQ(opacity_error, 0) << name;
    // NORM_INF is the largest difference at a single pixel, so one bad pixel fails the frame where
    // a mean would hide it.
    EXPECT_LE(cv::norm(MatteOf(matte), AlphaOf(frames[static_cast<std::size_t>(i)]), cv::NORM_INF), 1 / 255.0) << name;
  }
  // The folder must hold these files and nothing else, so a leftover temporary file fails the
  // test. The lists are compared in order, hence the sort.
  expected_files.insert(expected_files.end(), {"out.mov", "plugin.log"});
  std::sort(expected_files.begin(), expected_files.end());
  EXPECT_EQ(dir.files(), expected_files);
}

// Frame ranges rendered apart, on one or two threads, are the whole render: a PNG sequence
// pattern collects the same files, and .mkv and .mov parts joined by `quillmatte join` hold the
// same frames at the same times.
class SplitRender : public testing::TestWithParam<int> {};

// The whole render and its parts share the options in `common`, so the frame range is all that
// differs between them.
TEST_P(SplitRender, RangesJoinIntoTheWholeRender) {
  const ScratchDir dir;
  const std::string threads = std::to_string(GetParam());
  const std::vector<std::string> common{"--recognizer", "people_v2", "--threads", threads, "--mask-blur", "3"};
  // An empty `frames` leaves out --frames, which renders the whole clip.
  const auto render = [&](const std::string& output, const std::string& frames) {
    std::vector<std::string> arguments{Clip(), "-o", output};
    if (!frames.empty()) arguments.insert(arguments.end(), {"--frames", frames});
    arguments.insert(arguments.end(), common.begin(), common.end());
    return Quillmatte(Render(arguments));
  };
  const std::filesystem::path whole_png = dir.path() / "whole";
  const std::filesystem::path parts_png = dir.path() / "parts";
  std::filesystem::create_directories(whole_png);
  std::filesystem::create_directories(parts_png);
  ExpectRendered(render((whole_png / "f_%03d.png").string(), ""), kClipFrames);
  // Ranges include both ends: 0-2 is 3 frames, 3-6 is 4 and 7 alone is 1, together 8 with no gap
  // or overlap.
  const std::pair<const char*, int> ranges[] = {{"0-2", 3}, {"3-6", 4}, {"7", 1}};
  for (const auto& [range, count] : ranges) ExpectRendered(render((parts_png / "f_%03d.png").string(), range), count);

  for (const std::string extension : {".mkv", ".mov"}) {
    ExpectRendered(render(dir / ("whole" + extension), ""), kClipFrames);
    std::vector<std::string> join{"join"};
    for (const auto& [range, count] : ranges) {
      // The parts are listed in clip order, and join.back() is the path just added, so the file
      // rendered is the one joined.
      join.push_back(dir / ("part_" + std::string(range) + extension));
      ExpectRendered(render(join.back(), range), count);
    }
    join.insert(join.end(), {"-o", dir / ("joined" + extension)});
    const ProgramRun joining = Quillmatte(join);
    ASSERT_EQ(joining.exit_code, 0) << joining.err;

    const std::vector<Frame> whole = qm::video::testing::read_all(dir / ("whole" + extension));
    const std::vector<Frame> joined = qm::video::testing::read_all(dir / ("joined" + extension));
    ASSERT_EQ(whole.size(), static_cast<std::size_t>(kClipFrames)) << extension;
    ASSERT_EQ(joined.size(), whole.size()) << extension;
    for (std::size_t i = 0; i < whole.size(); ++i) {
      // Both files have the same container type and must match exactly, so pts is compared as it
      // stands, without conversion to seconds.
      EXPECT_EQ(joined[i].pts, whole[i].pts) << extension << " frame " << i;
      EXPECT_TRUE(joined[i].rgba == whole[i].rgba) << extension << " frame " << i;
    }
  }
  const std::vector<std::string> names = ScratchDir::list(whole_png);
  // Checked before the folders are compared, since two empty folders would also be equal. Equal
  // names then show that each part numbered its files by the input's frames, not from 0.
  ASSERT_EQ(names.size(), static_cast<std::size_t>(kClipFrames));
  EXPECT_EQ(ScratchDir::list(parts_png), names);
  for (const std::string& name : names) {
    // EXPECT_TRUE on the comparison keeps a mismatch from printing two whole PNG files into the
    // test log; the name is enough to find them.
    EXPECT_TRUE(Contents((whole_png / name).string()) == Contents((parts_png / name).string())) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, SplitRender, testing::Values(1, 2),
                         [](const auto& instance) { return std::to_string(instance.param) + "_threads"; });

TEST(RenderOutput, ShowsAProgressBarOnATerminal) {
  const ScratchDir dir;
  const ProgramRun run = Quillmatte(Render({Clip(), "-o", dir / "out.mkv", "--recognizer", "saliency"}), true);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "");
  // Redrawn in place for every frame: frames done of all, frames per second, time left.
  for (int done = 1; done <= kClipFrames; ++done) {
    // The closing bracket of the bar and the count after it, such as "] 3/8 frames  ".
    const std::string frames = "] " + std::to_string(done) + "/" + std::to_string(kClipFrames) + " frames  ";
    // The full bar is 30 marks and the division rounds down: 1 of 8 frames gives 3 marks, 3 of 8
    // gives 11 and 8 of 8 gives 30. The carriage return in front is what redraws the line.
    EXPECT_NE(run.err.find("\r[" + std::string(static_cast<std::size_t>(30 * done / kClipFrames), '#')),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(frames), std::string::npos) << run.err;
  }
  EXPECT_NE(run.err.find(" fps  0:00 left"), std::string::npos) << run.err;
  // The bar replaces the plain "progress: " lines that ExpectRendered looks for, so that helper
  // cannot be used here.
  EXPECT_EQ(run.err.find("progress: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("rendered 8 frames in "), std::string::npos) << run.err;
}

// Standard output is compared whole: the number and a newline, with no label around it.
TEST(Probe, PrintsTheFrameCount) {
  const ProgramRun run = Quillmatte({"probe", Clip()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, std::to_string(kClipFrames) + "\n");
}

}  // namespace
