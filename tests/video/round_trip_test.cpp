// Frames through each sink and back through the source: size, count, timing, colour and alpha.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/mathematics.h>
}

#include "test_media.h"
#include "video/RgbaConvert.h"

namespace qm::video {
namespace {

using testing::ScratchDir;

struct SinkCase {
  const char* name;
  const char* output;
  int png_bits;
  int colour_tolerance;  // largest difference allowed after the round trip, in 16-bit steps
  int alpha_tolerance;
  bool timed;  // the format carries timestamps and frame rate
  bool single_image;
};

struct Size {
  int width;
  int height;
};

// What a sink keeps of a sample: PNG-8 keeps the nearest 8-bit value, the others compare to the input.
Frame kept_by(const SinkCase& sink, Frame frame) {
  if (sink.png_bits == 8 && std::string(sink.output).ends_with(".png")) {
    for (std::uint16_t& sample : frame.rgba) sample = static_cast<std::uint16_t>(To8Bit(sample) * 257);
  }
  return frame;
}

AVRational av(Rational value) { return {value.num, value.den}; }

class RoundTrip : public ::testing::TestWithParam<std::tuple<SinkCase, Size>> {};

TEST_P(RoundTrip, KeepsPicturesAlphaAndTiming) {
  const auto& [sink_case, size] = GetParam();
  ScratchDir dir;
  // A range of an input: frames 3.. of a 25 fps clip with an MP4-like time base.
  VideoInfo format{size.width, size.height, sink_case.single_image ? 1 : 5, {25, 1}, {1, 12800}};
  std::vector<Frame> frames =
      testing::pattern_clip({format.width, format.height, format.frame_count + 3, format.frame_rate, format.time_base});
  frames.erase(frames.begin(), frames.begin() + 3);

  const std::string output = dir / sink_case.output;
  FrameSink sink(output, format, SinkOptions{sink_case.png_bits});
  for (const Frame& frame : frames) sink.Write(frame);
  sink.Finish();

  FrameSource source(output);
  const VideoInfo& read = source.info();
  EXPECT_EQ(read.width, size.width);
  EXPECT_EQ(read.height, size.height);
  ASSERT_EQ(read.frame_count, static_cast<std::int64_t>(frames.size()));
  if (sink_case.timed) {
    EXPECT_EQ(read.frame_rate, format.frame_rate);
  }

  Frame frame;
  for (const Frame& written : frames) {
    ASSERT_TRUE(source.Read(frame));
    const testing::FrameDifference difference = testing::max_difference(frame, kept_by(sink_case, written));
    EXPECT_LE(difference.colour, sink_case.colour_tolerance) << "frame " << frame.index;
    EXPECT_LE(difference.alpha, sink_case.alpha_tolerance) << "frame " << frame.index;
    if (sink_case.timed) {
      // Same instant relative to the first frame written, whatever the container's time base.
      const std::int64_t written_offset = written.pts - frames.front().pts;
      EXPECT_EQ(av_compare_ts(frame.pts, av(read.time_base), written_offset, av(format.time_base)), 0)
          << "frame " << frame.index;
      EXPECT_EQ(av_compare_ts(frame.duration, av(read.time_base), written.duration, av(format.time_base)), 0)
          << "frame " << frame.index;
    }
  }
  EXPECT_FALSE(source.Read(frame));
}

// ProRes 4444 is lossy in colour (10-bit YUV, DCT at a fixed quantiser; this busy pattern loses up
// to 2%) and keeps alpha to 10 bits (one 10-bit step is 64; conversions add up to half of one).
const SinkCase kSinks[] = {
    {"ProResMov", "clip.mov", 8, 1536, 96, true, false},     {"Ffv1Mkv", "clip.mkv", 8, 0, 0, true, false},
    {"PngSequence8", "out_%05d.png", 8, 0, 0, false, false}, {"PngSequence16", "out_%05d.png", 16, 0, 0, false, false},
    {"SinglePng8", "still.png", 8, 0, 0, false, true},       {"SinglePng16", "still.png", 16, 0, 0, false, true},
};

std::string case_name(const ::testing::TestParamInfo<std::tuple<SinkCase, Size>>& test) {
  const SinkCase& sink = std::get<0>(test.param);
  const Size& size = std::get<1>(test.param);
  return std::string(sink.name) + "_" + std::to_string(size.width) + "x" + std::to_string(size.height);
}

INSTANTIATE_TEST_SUITE_P(Sinks, RoundTrip,
                         ::testing::Combine(::testing::ValuesIn(kSinks),
                                            ::testing::Values(Size{64, 48}, Size{33, 17}, Size{1, 1})),
                         case_name);

}  // namespace
}  // namespace qm::video
