// Whole 1080p frames through the host, as a user renders them: `quillmatte render` of a 1920 x 1080
// clip (a camera panning over a portrait) into ProRes 4444, with each recogniser (the matting
// network with its memory on and off) on 1 to 3 threads, from two inputs: H.264 8-bit 4:2:0 as a
// camera or phone records it, and lossless 16-bit RGBA FFV1, whose decoding alone costs about as much
// CPU as the network. Each render is its own process, so its peak resident memory is its own. A frame
// is what each further frame adds: every configuration renders the clip and its first frame alone,
// and the difference is divided by the frames it adds; start-up (loading the bundle and the network,
// indexing the input, the network's first run) is the rest. Before each render of the matting
// network, the network alone runs here through OpenCV dnn on the bundle's network file, so that the
// ratio of a frame to the network is taken under the same load.
//   ninja -C build quillmatte_render_bench && build/bench/quillmatte_render_bench [--frames N] [--program PATH]
// (--program: another build's quillmatte, with its bundle beside it, to compare builds.)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "network_alone.h"
#include "video/video_io.h"

extern char** environ;

namespace {

// The recognisers as rendered: the matting network with its memory on and off, then the others.
struct Setup {
  const char* label;
  const char* recognizer;
  bool no_temporal;
};
constexpr Setup kSetups[] = {{"people, memory on", "people", false},
                             {"people, memory off", "people", true},
                             {"people_v2", "people_v2", false},
                             {"saliency", "saliency", false}};
// The clips rendered: what cameras record, and the host's own lossless output.
struct Input {
  const char* label;
  const char* file;
};
constexpr Input kInputs[] = {{"H.264", "pan1080.mp4"}, {"FFV1 16-bit", "pan1080.mkv"}};
constexpr int kNetworkPasses = 3;

struct Result {
  int frames = 0;
  double render_seconds = 0;  // as the program reports it: reading, rendering and writing
  double wall_seconds = 0;    // the whole process: loading, set-up and the render
  double peak_rss_mb = 0;
};

// One configuration: its whole clip and its first frame alone.
struct Measured {
  Result clip;
  double frame_ms = 0;    // what each frame after the first adds
  double startup_s = 0;   // the rest of the whole clip's process
  double network_ms = 0;  // the network alone just before, for the matting network
};

int frame_count = 16;
std::string program = QUILLMATTE_PROGRAM;
std::filesystem::path work;
std::map<std::tuple<int, int, int>, Measured> results;  // (input, setup, threads)

// The median wall time of a few passes of the network alone, in ms.
double NetworkMilliseconds(NetworkAlone& network) {
  std::vector<double> passes;
  for (int i = 0; i < kNetworkPasses; ++i) passes.push_back(network.pass().first);
  std::sort(passes.begin(), passes.end());
  return passes[passes.size() / 2];
}

cv::Mat first_frame;

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// VmHWM of a running process, in KB (0 once it has exited).
double HighWaterKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6);
  }
  return 0;
}

// Runs `text` with its standard output discarded and its standard error into `err_path`; its exit
// status, and its peak resident memory in KB.
std::pair<int, double> Run(std::vector<std::string> text, const std::string& err_path) {
  std::vector<char*> argv;
  for (std::string& t : text) argv.push_back(t.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot run " + text[0] + ": " + std::strerror(spawned));
  // The child's peak resident size: the high-water mark of its own address space, read while it
  // runs (its rusage would also count this process, whose pages it shared until exec).
  int status = 0;
  double peak_kb = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    peak_kb = std::max(peak_kb, HighWaterKb(child));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), peak_kb};
}

// frame_count frames of 1920 x 1080: the portrait scaled a little larger than the frame and
// panned 8 columns per frame, as FFV1; then the same as H.264 (what scripts/demo_clip.sh makes).
void MakeClips() {
  const cv::Mat photo = cv::imread(QM_PORTRAIT, cv::IMREAD_COLOR);
  if (photo.empty()) throw std::runtime_error("cannot read " QM_PORTRAIT);
  const int pan = 8 * (frame_count - 1);
  cv::Mat scaled;
  cv::resize(photo, scaled, {1920 + pan, (1920 + pan) * photo.rows / photo.cols}, 0, 0, cv::INTER_LINEAR);
  if (scaled.rows < 1080) throw std::runtime_error("the portrait is too small for 1080p");
  qm::video::VideoInfo info{1920, 1080, frame_count, {25, 1}, {1, 25}};
  const std::string clip = (work / kInputs[1].file).string();
  qm::video::FrameSink sink(clip, info);
  for (int i = 0; i < frame_count; ++i) {
    const cv::Mat window = scaled(cv::Rect(8 * i, (scaled.rows - 1080) / 2, 1920, 1080));
    if (i == 0) first_frame = window.clone();
    qm::video::Frame frame;
    frame.resize(1920, 1080);
    frame.index = frame.pts = i;
    frame.duration = 1;
    for (int y = 0; y < 1080; ++y) {
      for (int x = 0; x < 1920; ++x) {
        const cv::Vec3b c = window.at<cv::Vec3b>(y, x);
        uint16_t* p = frame.rgba.data() + (static_cast<std::size_t>(y) * 1920 + x) * 4;
        p[0] = static_cast<uint16_t>(c[2] * 257);
        p[1] = static_cast<uint16_t>(c[1] * 257);
        p[2] = static_cast<uint16_t>(c[0] * 257);
        p[3] = 65535;
      }
    }
    sink.write(frame);
  }
  sink.finish();
  const auto [status, peak_kb] =
      Run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", clip, "-c:v", "libx264", "-preset", "veryfast",
           "-crf", "16", "-pix_fmt", "yuv420p", "-threads", "1", (work / kInputs[0].file).string()},
          (work / "ffmpeg.txt").string());
  if (status != 0) throw std::runtime_error("ffmpeg cannot make the H.264 clip: " + ReadText(work / "ffmpeg.txt"));
}

// Runs `quillmatte render` of `frames` frames of `clip` and measures it.
Result RenderOnce(const std::string& clip, const Setup& setup, int threads, int frames) {
  const std::string err_path = (work / "stderr.txt").string();
  std::vector<std::string> text{program,
                                "render",
                                clip,
                                "-o",
                                (work / "keyed.mov").string(),
                                "--recognizer",
                                setup.recognizer,
                                "--threads",
                                std::to_string(threads),
                                "--frames",
                                "0-" + std::to_string(frames - 1)};
  if (setup.no_temporal) text.emplace_back("--no-temporal");
  const auto start = std::chrono::steady_clock::now();
  const auto [status, peak_kb] = Run(text, err_path);
  Result result;
  result.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::string err = ReadText(err_path);
  // The summary line follows the progress lines.
  const std::size_t summary = err.rfind("rendered ");
  if (status != 0 || summary == std::string::npos ||
      std::sscanf(err.c_str() + summary, "rendered %d frames in %lf s", &result.frames, &result.render_seconds) != 2) {
    throw std::runtime_error("quillmatte render failed: " + err);
  }
  result.peak_rss_mb = peak_kb / 1024.0;
  return result;
}

// The clip of `input`, made on first use.
std::string Clip(int input) {
  static const bool made = (MakeClips(), true);
  (void)made;
  return (work / kInputs[input].file).string();
}

NetworkAlone& Network() {
  static NetworkAlone network(QM_NETWORK, first_frame);
  return network;
}

void BM_Render1080p(benchmark::State& state) {
  const int input = static_cast<int>(state.range(0));
  const int setup = static_cast<int>(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  const bool matting = std::strcmp(kSetups[setup].recognizer, "people") == 0;
  state.SetLabel(std::string(kInputs[input].label) + ", " + kSetups[setup].label);
  Measured measured;
  for (auto _ : state) {
    const std::string clip = Clip(input);
    measured.network_ms = matting ? NetworkMilliseconds(Network()) : 0;
    const Result first = RenderOnce(clip, kSetups[setup], threads, 1);
    measured.clip = RenderOnce(clip, kSetups[setup], threads, frame_count);
    const int added = measured.clip.frames - first.frames;
    measured.frame_ms = 1000 * (measured.clip.render_seconds - first.render_seconds) / added;
    measured.startup_s = measured.clip.wall_seconds - measured.clip.frames * measured.frame_ms / 1000;
    state.SetIterationTime(measured.frame_ms / 1000);
  }
  results[{input, setup, threads}] = measured;
  state.counters["fps"] = 1000 / measured.frame_ms;
  state.counters["peak_rss_MB"] = measured.clip.peak_rss_mb;
}
BENCHMARK(BM_Render1080p)
    ->ArgNames({"input", "setup", "threads"})
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3}, {1, 2, 3}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void PrintTable() {
  std::printf("\n1080p end to end (%d frames, ProRes 4444 out, --host ae --depth 8, %d OpenCV threads); a frame is\n"
              "what each frame after the first adds, start-up the rest of the process\n",
              frame_count, cv::getNumThreads());
  std::printf("%-12s %-20s %7s %7s %9s %11s %12s %11s %15s\n", "input", "recogniser", "threads", "fps", "ms/frame",
              "start-up s", "peak RSS MB", "network ms", "frame/network");
  for (const auto& [key, m] : results) {
    const auto [input, setup, threads] = key;
    char network[32] = "";
    char ratio[32] = "";
    if (m.network_ms > 0) {
      std::snprintf(network, sizeof network, "%.0f", m.network_ms);
      std::snprintf(ratio, sizeof ratio, "%.2fx", m.frame_ms / m.network_ms);
    }
    std::printf("%-12s %-20s %7d %7.2f %9.0f %11.1f %12.0f %11s %15s\n", kInputs[input].label, kSetups[setup].label,
                threads, 1000 / m.frame_ms, m.frame_ms, m.startup_s, m.clip.peak_rss_mb, network, ratio);
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0) frame_count = std::max(2, std::atoi(argv[i + 1]));  // one to measure start-up, and more
    if (std::strcmp(argv[i], "--program") == 0) program = argv[i + 1];
  }
  benchmark::Initialize(&argc, argv);
  work = std::filesystem::temp_directory_path() / ("qm_render_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(work);
  int status = 0;
  try {
    benchmark::RunSpecifiedBenchmarks();
    PrintTable();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quillmatte_render_bench: %s\n", error.what());
    status = 1;
  }
  benchmark::Shutdown();
  std::filesystem::remove_all(work);
  return status;
}
