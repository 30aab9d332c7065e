/*
 * Drives the effect inside the test process, makes and measures pictures for it, and runs the
 * command-line program as a child process. Opening an effect first loads the bundle, which then
 * stays for the life of the process, and takes the new effect through its setup commands in order.
 * Single commands get their worlds from static callbacks that reach the one live HostFrame through
 * a global pointer. Pictures pass between 8-bit or float OpenCV matrices and 16-bit RGBA frames,
 * with mattes measured as floats from 0 to 1. Setup and media failures are thrown as exceptions,
 * while a program that cannot be run shows as exit code -1.
 */
#include "render_support.h"

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "core/Bundle.h"
#include "core/HostProfile.h"
#include "suites/HostSuites.h"

using namespace qm;

// POSIX leaves the declaration of this variable to the program; Quillmatte copies the child's
// environment from it.
extern char** environ;

namespace render_test {
namespace {

// The largest 16-bit channel value, as a double so that dividing by it keeps the fraction.
constexpr double kFull = 65535.0;

// The effect's update check, here and in the programs the tests start, asks a closed port of
// this machine rather than the network.
[[maybe_unused]] const bool local_update_site = setenv("QUILLMATTE_UPDATE_BASE", "http://127.0.0.1:1", 1) == 0;
// The portrait the walking person comes from: a person standing on the left of a wide photo.
constexpr const char* kWalker = "p_09ba26b4";

void Check(PF_Err err, const char* what) {
  if (err != PF_Err_NONE) throw std::runtime_error(std::string(what) + " failed with error " + std::to_string(err));
}

// The editor kind is set before the first command, so registration and setup already run under it.
// The four commands run in this order, and the first that fails throws, which also destroys the
// effect.
std::unique_ptr<EffectInstance> Apply(const LoadedBundle& bundle, EditorKind kind, const std::string& bundle_path) {
  HostProfile& profile = CurrentHostProfile();
  profile.kind = kind;
  RegisterHostSuites();
  auto effect = std::make_unique<EffectInstance>(profile, bundle.entries(), bundle_path);
  Check(effect->Register(), "registration");
  Check(effect->GlobalSetup(), "global setup");
  Check(effect->ParamsSetup(), "parameter setup");
  Check(effect->SequenceSetup(), "sequence setup");
  return effect;
}

// Loaded once: like an editor, the process keeps the plug-in, its first effect and the engine
// that effect's global setup made until it ends.
const LoadedBundle& Bundle() {
  // The order of the members matters: `first` is made from `*bundle`, so the bundle must be
  // initialised before it, and it is destroyed after it.
  struct Loaded {
    std::unique_ptr<LoadedBundle> bundle = LoadedBundle::Load(QM_BUNDLE);
    std::unique_ptr<EffectInstance> first = Apply(*bundle, EditorKind::kAfterEffects, QM_BUNDLE);
  };
  static const Loaded loaded;
  return *loaded.bundle;
}

cv::Mat ReadPortrait(const std::string& folder, const std::string& file, int flags) {
  // imread reports a missing or unreadable file as an empty matrix, which would only fail later
  // and without the file's name.
  const cv::Mat image = cv::imread(DataFile("portraits/" + folder + "/" + file), flags);
  if (image.empty()) throw std::runtime_error("cannot read portrait " + file);
  return image;
}

// Pixels are four interleaved values, row after row. In a frame 16 wide, channel 3 of column 3 in
// row 2 is at (2 * 16 + 3) * 4 + 3 = 143.
cv::Mat Channel(const qm::video::Frame& frame, int channel) {
  cv::Mat out(frame.height, frame.width, CV_32F);
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * frame.width + x) * 4 + channel;
      out.at<float>(y, x) = static_cast<float>(frame.rgba[i] / kFull);
    }
  }
  return out;
}

// The mean column weighted by the matte: equal weights in columns 10 and 20 give 15. A matte
// without any weight gives -1, which no real centre can be.
double CentreColumn(const cv::Mat& weights) {
  const cv::Moments m = cv::moments(weights);
  return m.m00 > 0 ? m.m10 / m.m00 : -1;
}

// A file that cannot be opened reads as an empty string.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

std::unique_ptr<EffectInstance> OpenEffect(EditorKind kind, const std::string& bundle_path) {
  // Bundle() is evaluated before Apply's body runs. On the first call it sets the kind to After
  // Effects for its own effect, and Apply then sets the kind asked for here.
  return Apply(Bundle(), kind, bundle_path);
}

namespace {
// The callbacks are static functions and take no pointer to a HostFrame, so they find the live one
// here.
HostFrame* current_host_frame = nullptr;
}  // namespace

HostFrame::HostFrame(PF_EffectWorld* input, PF_EffectWorld* output) : input_(input), output_(output) {
  // A second frame would take over the first one's callbacks. Throwing from the constructor means
  // the destructor does not run, so the first frame stays current.
  if (current_host_frame != nullptr) throw std::logic_error("one HostFrame at a time");
  current_host_frame = this;
}

// Checkouts made after this get PF_Err_BAD_CALLBACK_PARAM rather than a dangling frame.
HostFrame::~HostFrame() { current_host_frame = nullptr; }

PF_Err HostFrame::CheckoutLayer(PF_ProgPtr, A_long index, A_long checkout_id, const PF_RenderRequest* request, A_long,
                                A_long, A_u_long, PF_CheckoutResult* result) {
  HostFrame* self = current_host_frame;
  if (self == nullptr || request == nullptr || result == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  if (index != 0 || checkout_id != 0) return PF_Err_INVALID_INDEX;
  // Recorded before the error is returned, so a test can see the request of a failing checkout
  // too. Requests for another layer or id are turned away above and not recorded.
  self->requests.push_back(*request);
  if (self->checkout_error != PF_Err_NONE) return self->checkout_error;
  *result = PF_CheckoutResult{};
  result->result_rect = self->checkout_rect;
  result->max_result_rect = self->checkout_max_rect;
  return PF_Err_NONE;
}

PF_Err HostFrame::CheckoutLayerPixels(PF_ProgPtr, A_long checkout_id, PF_EffectWorld** pixels) {
  if (current_host_frame == nullptr || pixels == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  if (checkout_id != 0) return PF_Err_INVALID_INDEX;
  *pixels = current_host_frame->input_;
  return PF_Err_NONE;
}

// Nothing is counted or released here; only the id is checked.
PF_Err HostFrame::CheckinLayerPixels(PF_ProgPtr, A_long checkout_id) {
  return checkout_id == 0 ? PF_Err_NONE : PF_Err_INVALID_INDEX;
}

// A null output world is passed on with success, as the constructor allows.
PF_Err HostFrame::CheckoutOutput(PF_ProgPtr, PF_EffectWorld** output) {
  if (current_host_frame == nullptr || output == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  *output = current_host_frame->output_;
  return PF_Err_NONE;
}

// Copies the world's record, not its pixels, then points it at pages without any access rights.
// The effect sees an ordinary size and row length until it touches a pixel. mmap refuses a length
// of zero, so an empty world throws.
SealedWorld::SealedWorld(const HostWorld& like) : world_(*like.world()) {
  size_ = static_cast<std::size_t>(world_.rowbytes) * static_cast<std::size_t>(world_.height);
  void* pages = mmap(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) throw std::runtime_error("mmap failed");
  world_.data = pages;
}

SealedWorld::~SealedWorld() { munmap(world_.data, size_); }

// Takes whole rows, padding included, so a write past the visible width shows as well. The rows
// must follow one another from row 0 with a positive row length.
std::vector<std::byte> Bytes(const HostWorld& world) {
  const std::byte* first = world.row(0);
  return {first, first + static_cast<std::size_t>(world.world()->rowbytes) * world.world()->height};
}

void Fill(HostWorld& world, std::byte value) {
  std::fill_n(world.row(0), static_cast<std::size_t>(world.world()->rowbytes) * world.world()->height, value);
}

ControlValues Controls(int recognizer, bool show_mask_only) {
  ControlValues controls;
  controls[kRecognizerControl] = recognizer;
  controls[kShowMaskOnlyControl] = show_mask_only ? 1 : 0;
  controls[kTemporalMemoryControl] = 0;
  return controls;
}

qm::video::Frame RenderFrame(EffectInstance& effect, uint32_t pixel_format, const ControlValues& controls,
                             const qm::video::Frame& input) {
  qm::video::Frame output;
  // The controls stay set on the effect after this render; a later direct render through it uses
  // them until they are set again.
  SetControls(effect, controls);
  EditorRenderer(effect, pixel_format).Render(input, output);
  return output;
}

qm::video::Frame ColourFrame(int width, int height) {
  qm::video::Frame frame;
  frame.Resize(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint16_t* p = frame.rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
      // Taken at pixel centres, so u and v stay strictly between 0 and 1. At width 24 the first
      // column has u = 0.5 / 24, about 0.0208, and red = 65535 * (0.1 + 0.8 * u), cut to 7645.
      const double u = (x + 0.5) / width;
      const double v = (y + 0.5) / height;
      p[0] = static_cast<uint16_t>(kFull * (0.1 + 0.8 * u));
      p[1] = static_cast<uint16_t>(kFull * (0.9 - 0.7 * v));
      p[2] = static_cast<uint16_t>(kFull * (0.2 + 0.3 * u + 0.3 * v));
      p[3] = static_cast<uint16_t>(kFull);
    }
  }
  return frame;
}

qm::video::Frame FrameFromBGR(const cv::Mat& bgr, std::int64_t index) {
  qm::video::Frame frame;
  frame.Resize(bgr.cols, bgr.rows);
  frame.index = index;
  for (int y = 0; y < bgr.rows; ++y) {
    for (int x = 0; x < bgr.cols; ++x) {
      const cv::Vec3b c = bgr.at<cv::Vec3b>(y, x);
      uint16_t* p = frame.rgba.data() + (static_cast<std::size_t>(y) * bgr.cols + x) * 4;
      // OpenCV stores blue first, hence the swapped indices. Multiplying by 257 maps 8 bits
      // exactly onto 16: 255 becomes 65535 and 128 becomes 32896.
      p[0] = static_cast<uint16_t>(c[2] * 257);
      p[1] = static_cast<uint16_t>(c[1] * 257);
      p[2] = static_cast<uint16_t>(c[0] * 257);
      p[3] = static_cast<uint16_t>(kFull);
    }
  }
  return frame;
}

cv::Mat MatteOf(const qm::video::Frame& frame) { return Channel(frame, 0); }

cv::Mat AlphaOf(const qm::video::Frame& frame) { return Channel(frame, 3); }

WalkClip PersonWalk(int size, int count, int step) {
  const cv::Mat photo = ReadPortrait("images", std::string(kWalker) + ".jpg", cv::IMREAD_COLOR);
  const cv::Mat reference = ReadPortrait("reference_alpha", std::string(kWalker) + ".png", cv::IMREAD_GRAYSCALE);
  // The person stands in the left 55% of the photo; the rest is buildings and sky.
  cv::Mat background;
  // The width is what remains after the rounded start, so the crop ends exactly at the photo's
  // edge: with 101 columns it starts at 58 and is 43 wide. The resize to a square does not keep
  // the proportions.
  cv::resize(photo(cv::Rect(photo.cols * 58 / 100, 0, photo.cols - photo.cols * 58 / 100, photo.rows)), background,
             {size, size}, 0, 0, cv::INTER_AREA);
  background.convertTo(background, CV_32FC3);
  // Keeps the photo's proportions at the clip's height: 1600 x 1000 at size 192 gives 307 x 192.
  // Three frames at step 25 then need 50 + 192 = 242 columns, which fit.
  const cv::Size scaled(photo.cols * size / photo.rows, size);
  cv::Mat person;
  cv::Mat alpha;
  cv::resize(photo, person, scaled, 0, 0, cv::INTER_AREA);
  // Photo and matte are brought to the same size, so one window cuts matching pixels from both.
  cv::resize(reference, alpha, scaled, 0, 0, cv::INTER_AREA);
  person.convertTo(person, CV_32FC3);
  alpha.convertTo(alpha, CV_32F, 1 / 255.0);

  WalkClip clip;
  for (int i = 0; i < count; ++i) {
    // The frame is a window on the scaled photo moving right, so the person moves left.
    const int offset = i * step;
    if (offset + size > scaled.width) throw std::runtime_error("the person walks out of the photo");
    const cv::Rect window(offset, 0, size, size);
    cv::Mat a;
    // mul needs equal types on both sides, so the matte is repeated in three channels.
    cv::cvtColor(alpha(window), a, cv::COLOR_GRAY2BGR);
    // Plain compositing: with a matte of 0.25, a person value of 200 and a background value of 100
    // give 50 + 75 = 125.
    cv::Mat frame = person(window).mul(a) + background.mul(cv::Scalar::all(1) - a);
    frame.convertTo(frame, CV_8UC3);
    clip.frames.push_back(frame);
    // The window is only a view into `alpha`; the clone gives each frame a matte of its own.
    clip.truth.push_back(alpha(window).clone());
  }
  return clip;
}

MatteAgreement Agreement(const cv::Mat& matte, const cv::Mat& truth) {
  // Comparisons give masks of 0 and 255, which is why ~b below is exactly the area off the person.
  cv::Mat a = matte > 0.5;
  cv::Mat b = truth > 0.5;
  const double intersection = cv::countNonZero(a & b);
  const double united = cv::countNonZero(a | b);
  const double contrast = cv::mean(matte, b)[0] - cv::mean(matte, ~b)[0];
  // Two mattes that both stay at or below 0.5 have no union and score 0 instead of dividing by
  // zero. The centres weigh the soft matte, not the mask, so faint values far from the person pull
  // them too.
  return {united > 0 ? intersection / united : 0, contrast, CentreColumn(matte), CentreColumn(truth)};
}

void WriteClip(const std::string& output, const std::vector<qm::video::Frame>& frames) {
  if (frames.empty()) throw std::runtime_error("no frames to write");
  qm::video::VideoInfo info;
  // The first frame sets the size for the whole clip, so the frames must all share it.
  info.width = frames.front().width;
  info.height = frames.front().height;
  info.frame_count = static_cast<std::int64_t>(frames.size());
  info.frame_rate = {10, 1};
  // One tick is a tenth of a second, so a frame's index is also its timestamp: frame 2 starts at
  // 0.2 s and lasts one tick.
  info.time_base = {1, 10};
  qm::video::FrameSink sink(output, info);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    qm::video::Frame frame = frames[i];
    frame.index = static_cast<std::int64_t>(i);
    frame.pts = frame.index;
    frame.duration = 1;
    sink.Write(frame);
  }
  sink.Finish();
}

std::string DataFile(const std::string& relative) { return std::string(QM_SOURCE_DIR) + "/tests/data/" + relative; }

// Starts the program with its output sent to files, waits for it and reads them back. The exit
// code stays -1 when the program could not be started or was ended by a signal.
ProgramRun Quillmatte(const std::vector<std::string>& arguments, bool terminal) {
  const qm::video::testing::ScratchDir capture;
  const std::string out_path = capture / "out";
  const std::string err_path = capture / "err";
  std::vector<std::string> argv_text{QUILLMATTE_PROGRAM};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers are taken only once `argv_text` is complete, because a growing vector moves its
  // strings and would leave them dangling.
  for (std::string& text : argv_text) argv.push_back(text.data());
  argv.push_back(nullptr);

  std::vector<std::string> environment_text{"MTL_DEBUG_LAYER=1"};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // An inherited setting is dropped, so the variable appears once and the value set above holds.
    if (std::string_view(*entry).rfind("MTL_DEBUG_LAYER=", 0) != 0) environment_text.emplace_back(*entry);
  }
  std::vector<char*> environment;
  for (std::string& text : environment_text) environment.push_back(text.data());
  environment.push_back(nullptr);

  int terminal_side = -1;
  int program_side = -1;
  if (terminal && openpty(&terminal_side, &program_side, nullptr, nullptr, nullptr) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A program that reads its standard input meets the end at once instead of waiting on the test's
  // terminal.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (terminal) {
    // The actions run in the child in this order: the terminal must become standard error before
    // its original descriptor is closed.
    posix_spawn_file_actions_adddup2(&actions, program_side, STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, program_side);
    posix_spawn_file_actions_addclose(&actions, terminal_side);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  ProgramRun run;
  if (terminal) {
    // While this process held the program's side open, the read below would not end after the
    // child had exited.
    close(program_side);
    // Read while the program runs (a full terminal would stop it); the end reads as an error.
    char buffer[4096];
    for (ssize_t n; spawned == 0 && (n = read(terminal_side, buffer, sizeof buffer)) > 0;) run.err.append(buffer, n);
    close(terminal_side);
  }
  if (spawned != 0) return run;
  int status = 0;
  // Waiting comes before reading the files, so they hold everything the program wrote.
  if (waitpid(child, &status, 0) == child && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  run.out = ReadText(out_path);
  if (!terminal) run.err = ReadText(err_path);
  return run;
}

std::string WithoutProgress(const std::string& err) {
  std::string kept;
  for (std::size_t line = 0; line < err.size();) {
    // Without a final newline, find gives npos and the minimum picks the last character, so `end`
    // is the text's size. For "a\nprogress: 1\nb" the lines end at 2, 14 and 15, and "a\nb" is
    // kept. Empty text skips the loop, so size() - 1 does not wrap around.
    const std::size_t end = std::min(err.find('\n', line), err.size() - 1) + 1;
    if (err.compare(line, 10, "progress: ") != 0) kept += err.substr(line, end - line);
    line = end;
  }
  return kept;
}

}  // namespace render_test
