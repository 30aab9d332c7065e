/*
 * Computes test pictures by arithmetic, encodes them into clips, and reads media back as frames or
 * packet positions. pattern_frame is the common source: pattern_clip adds timing to it and
 * write_clip encodes it, so a decoded frame can be compared through max_difference with one
 * computed afresh for the same index. Further helpers cut or tag a finished file, run other
 * programs and own a scratch folder. A failed ASSERT returns only from the function it stands in,
 * not from the calling test.
 */
#include "test_media.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace qm::video::testing {
namespace {

class QuietFFmpeg : public ::testing::Environment {
 public:
  void SetUp() override { QuietFfmpegLog(); }
};

// Registered during static initialisation, so linking this in is enough to quiet FFmpeg before the
// first test. GoogleTest owns and deletes the environment.
[[maybe_unused]] ::testing::Environment* const quiet_environment = ::testing::AddGlobalTestEnvironment(new QuietFFmpeg);

}  // namespace

// Red, green and blue mix a gradient with a multiple of the index, wrapping at 16 bits; alpha
// leaves the index out. The std::max(1, ...) divisors keep a picture one pixel wide or high from
// dividing by zero.
Frame pattern_frame(int width, int height, std::int64_t index) {
  Frame frame;
  frame.Resize(width, height);
  frame.index = index;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint16_t* p =
          frame.rgba.data() +
          (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
      const auto i = static_cast<std::uint32_t>(index);
      p[0] =
          static_cast<std::uint16_t>((static_cast<std::uint32_t>(x) * 65535u) / std::max(1, width - 1) ^ (i * 4099u));
      p[1] = static_cast<std::uint16_t>((static_cast<std::uint32_t>(y) * 65535u) / std::max(1, height - 1) + i * 2311u);
      p[2] = static_cast<std::uint16_t>(static_cast<std::uint32_t>(x + y) * 1031u + i * 7919u);
      p[3] = static_cast<std::uint16_t>((static_cast<std::uint32_t>(x + y) * 65535u) / std::max(1, width + height - 2));
    }
  }
  return frame;
}

Frame pattern_frame_8bit(int width, int height, std::int64_t index) {
  Frame frame = pattern_frame(width, height, index);
  // Repeats the high byte in the low one: 0x12ab becomes 0x1212, and 0xff.. becomes 65535, so full
  // scale stays full scale.
  for (std::uint16_t& sample : frame.rgba) sample = static_cast<std::uint16_t>((sample >> 8) * 257);
  return frame;
}

std::vector<Frame> pattern_clip(const VideoInfo& format) {
  std::vector<Frame> frames;
  // One frame's length in time base units: at 25 frames per second it is 1 for a time base of 1/25
  // and 512 for 1/12800.
  const std::int64_t step =
      av_rescale_q(1, {format.frame_rate.den, format.frame_rate.num}, {format.time_base.num, format.time_base.den});
  for (std::int64_t i = 0; i < format.frame_count; ++i) {
    Frame frame = pattern_frame(format.width, format.height, i);
    frame.pts = i * step;
    frame.duration = step;
    frames.push_back(std::move(frame));
  }
  return frames;
}

void write_clip(const std::filesystem::path& path, const ClipSpec& spec) {
  const AVCodec* codec = avcodec_find_encoder_by_name(spec.encoder.c_str());
  ASSERT_NE(codec, nullptr) << spec.encoder;
  AVFormatContext* muxer = nullptr;
  ASSERT_GE(avformat_alloc_output_context2(&muxer, nullptr, spec.muxer.c_str(), path.c_str()), 0);
  AVCodecContext* encoder = avcodec_alloc_context3(codec);
  encoder->width = spec.width;
  encoder->height = spec.height;
  encoder->pix_fmt = codec->pix_fmts[0];
  // With one tick per frame, the loop below can use the frame number as the pts.
  encoder->time_base = {1, spec.rate};
  encoder->framerate = {spec.rate, 1};
  encoder->gop_size = spec.gop;
  encoder->max_b_frames = spec.b_frames;
  encoder->flags |= AV_CODEC_FLAG_BITEXACT;
  // Such muxers want the codec headers in the stream parameters, not in the packets. The flag
  // works only if set before avcodec_open2, and the parameters are copied after it because opening
  // fills in those headers.
  if (muxer->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (spec.encoder == "mjpeg") encoder->color_range = AVCOL_RANGE_JPEG;
  ASSERT_GE(avcodec_open2(encoder, codec, nullptr), 0);
  AVStream* stream = avformat_new_stream(muxer, nullptr);
  avcodec_parameters_from_context(stream->codecpar, encoder);
  stream->time_base = encoder->time_base;
  // Muxers with AVFMT_NOFILE, such as image2, open their files themselves, so there is no pb to
  // open here or close at the end.
  if (!(muxer->oformat->flags & AVFMT_NOFILE)) {
    ASSERT_GE(avio_open(&muxer->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
  }
  ASSERT_GE(avformat_write_header(muxer, nullptr), 0);

  SwsContext* scaler = sws_getContext(spec.width, spec.height, AV_PIX_FMT_RGBA64, spec.width, spec.height,
                                      encoder->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
  AVFrame* picture = av_frame_alloc();
  picture->format = encoder->pix_fmt;
  picture->width = spec.width;
  picture->height = spec.height;
  ASSERT_GE(av_frame_get_buffer(picture, 0), 0);
  AVPacket* packet = av_packet_alloc();
  int packets = 0;
  // Takes all packets that are ready; the loop ends when the encoder wants more input or is fully
  // flushed.
  const auto drain = [&] {
    while (avcodec_receive_packet(encoder, packet) == 0) {
      if (packets++ < spec.skip_packets) {
        av_packet_unref(packet);
        continue;
      }
      packet->duration = 1;  // one frame, so that an MP4's edit list covers the last one
      // Writing the header may have changed the stream's time base, so a duration of 1 at 1/25 can
      // become 512 at 1/12800. The duration must be set before this call, which converts it with
      // the timestamps.
      av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
      packet->stream_index = stream->index;
      ASSERT_GE(av_interleaved_write_frame(muxer, packet), 0);
    }
  };
  for (int i = 0; i < spec.frames; ++i) {
    const Frame frame = pattern_frame(spec.width, spec.height, i);
    const std::uint8_t* source[4] = {reinterpret_cast<const std::uint8_t*>(frame.rgba.data())};
    const int stride[4] = {spec.width * 8};
    // The encoder may still hold the previous picture's buffer, for B-frames for instance; this
    // gives a fresh buffer in that case instead of overwriting it.
    ASSERT_GE(av_frame_make_writable(picture), 0);
    sws_scale(scaler, source, stride, 0, spec.height, picture->data, picture->linesize);
    picture->pts = i;
    ASSERT_GE(avcodec_send_frame(encoder, picture), 0);
    drain();
  }
  // A null frame flushes the encoder. The packets it held back must be written before the trailer.
  avcodec_send_frame(encoder, nullptr);
  drain();
  ASSERT_GE(av_write_trailer(muxer), 0);
  av_packet_free(&packet);
  av_frame_free(&picture);
  sws_freeContext(scaler);
  avcodec_free_context(&encoder);
  if (!(muxer->oformat->flags & AVFMT_NOFILE)) avio_closep(&muxer->pb);
  avformat_free_context(muxer);
}

// argv points into the strings of `arguments`, which is why they are taken by value and must not
// change before the spawn. The first one names the program. The caller has to wait for the child.
pid_t start_program(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns an error number, not -1, so only 0 means success.
  return spawned == 0 ? child : -1;
}

int run_program(std::vector<std::string> arguments) {
  const pid_t child = start_program(std::move(arguments));
  if (child < 0) return -1;
  int status = 0;
  ::waitpid(child, &status, 0);
  // A program ended by a signal has no exit status and also gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that can't be opened gives an empty list. A position is -1 where the demuxer doesn't know
// it.
std::vector<std::pair<std::int64_t, int>> packet_places(const std::string& path) {
  std::vector<std::pair<std::int64_t, int>> places;
  AVFormatContext* input = nullptr;
  if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) != 0) return places;
  AVPacket* packet = av_packet_alloc();
  while (av_read_frame(input, packet) >= 0) {
    places.emplace_back(packet->pos, packet->size);
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&input);
  return places;
}

// Packets count from 0, so 0 leaves only what precedes the first one. Everything after the cut
// goes too, including an index stored at the end.
void cut_before_packet(const std::string& path, std::size_t packet) {
  const auto places = packet_places(path);
  ASSERT_GT(places.size(), packet) << path;
  std::filesystem::resize_file(path, static_cast<std::uintmax_t>(places[packet].first));
}

void tag_orientation(const std::string& stored, const std::string& tagged, int value) {
  // An EXIF block with one entry: little-endian, its directory at 8, Orientation as one SHORT.
  const std::string exif = std::string("Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 24) +
                           static_cast<char>(value) + std::string(7, '\0');
  // A JPEG segment's length counts its own two bytes but not the marker: 32 bytes of EXIF give 34,
  // written high byte first as 00 22.
  const std::size_t length = exif.size() + 2;
  const std::string segment =
      std::string("\xff\xe1", 2) + static_cast<char>(length >> 8) + static_cast<char>(length & 0xff) + exif;
  std::ifstream in(stored, std::ios::binary);
  const std::string jpeg{std::istreambuf_iterator<char>(in), {}};
  // The segment goes right after the two-byte start marker, ahead of the existing segments.
  std::ofstream(tagged, std::ios::binary) << jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

// The same Frame serves each Read, so push_back stores a copy.
std::vector<Frame> read_all(const std::string& input) {
  FrameSource source(input);
  std::vector<Frame> frames;
  Frame frame;
  while (source.Read(frame)) frames.push_back(frame);
  return frames;
}

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qm-video-XXXXXX").string();
  // mkdtemp replaces the X's in place, so path_ can be set only afterwards.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

// A test may have made the folder read-only, which would stop its entries from being deleted. The
// error_code overloads keep the destructor from throwing.
ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchDir::list(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // Directory order is unspecified; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

FrameDifference max_difference(const Frame& a, const Frame& b) {
  FrameDifference difference;
  // Frames with different sample counts can't be paired up, so they get the largest possible
  // difference.
  if (a.rgba.size() != b.rgba.size()) return {65535, 65535};
  for (std::size_t i = 0; i < a.rgba.size(); ++i) {
    const int d = std::abs(static_cast<int>(a.rgba[i]) - static_cast<int>(b.rgba[i]));
    int& slot = i % 4 == 3 ? difference.alpha : difference.colour;
    slot = std::max(slot, d);
  }
  return difference;
}

}  // namespace qm::video::testing
