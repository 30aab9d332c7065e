// Whole 1080p frames through the host, as a user renders them: `quillmatte render` of a 1920 x 1080
// clip (a camera panning over a portrait) into ProRes 4444, with each recogniser (the matting
// network with its memory on and off) on 1 to 3 threads. Each render is its own process, so its
// peak resident memory is its own; its start-up (loading the bundle and the network, indexing the
// input) is reported apart from its frames. Before each render of the matting network, the
// network alone runs here through OpenCV dnn on the bundle's network file, so that the ratio of a
// frame to the network is taken under the same load.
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
constexpr int kMostThreads = 3;
constexpr int kNetworkPasses = 3;

struct Result {
  int frames = 0;
  double render_seconds = 0;  // as the program reports it: reading, rendering and writing
  double wall_seconds = 0;    // the whole process: loading, set-up and the render
  double peak_rss_mb = 0;
  double network_ms = 0;      // the network alone just before, for the matting network
};

int frame_count = 10;
std::string program = QUILLMATTE_PROGRAM;
std::filesystem::path work;
std::map<std::pair<int, int>, Result> results;  // (setup, threads)

// The median wall time of a few passes of the network alone, in ms.
double NetworkMilliseconds(NetworkAlone& network) {
  std::vector<double> passes;
  for (int i = 0; i < kNetworkPasses; ++i) passes.push_back(network.pass().first);
  std::sort(passes.begin(), passes.end());
  return passes[passes.size() / 2];
}

cv::Mat first_frame;

// frame_count frames of 1920 x 1080: the portrait scaled a little larger than the frame and
// panned 8 columns per frame.
std::string MakeClip() {
  const cv::Mat photo = cv::imread(QM_PORTRAIT, cv::IMREAD_COLOR);
  if (photo.empty()) throw std::runtime_error("cannot read " QM_PORTRAIT);
  const int pan = 8 * (frame_count - 1);
  cv::Mat scaled;
  cv::resize(photo, scaled, {1920 + pan, (1920 + pan) * photo.rows / photo.cols}, 0, 0, cv::INTER_LINEAR);
  if (scaled.rows < 1080) throw std::runtime_error("the portrait is too small for 1080p");
  qm::video::VideoInfo info{1920, 1080, frame_count, {25, 1}, {1, 25}};
  const std::string clip = (work / "pan1080.mkv").string();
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
  return clip;
}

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

// Runs `quillmatte render` and measures it.
Result RenderOnce(const std::string& clip, const Setup& setup, int threads) {
  const std::string err_path = (work / "stderr.txt").string();
  std::vector<std::string> text{program,
                                "render",
                                clip,
                                "-o",
                                (work / "keyed.mov").string(),
                                "--recognizer",
                                setup.recognizer,
                                "--threads",
                                std::to_string(threads)};
  if (setup.no_temporal) text.emplace_back("--no-temporal");
  std::vector<char*> argv;
  for (std::string& t : text) argv.push_back(t.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error(std::string("cannot run quillmatte: ") + std::strerror(spawned));
  // The child's peak resident size: the high-water mark of its own address space, read while it
  // runs (its rusage would also count this process, whose pages it shared until exec).
  int status = 0;
  double peak_kb = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    peak_kb = std::max(peak_kb, HighWaterKb(child));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Result result;
  result.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::string err = ReadText(err_path);
  // The summary line follows the progress lines.
  const std::size_t summary = err.rfind("rendered ");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || summary == std::string::npos ||
      std::sscanf(err.c_str() + summary, "rendered %d frames in %lf s", &result.frames, &result.render_seconds) != 2) {
    throw std::runtime_error("quillmatte render failed: " + err);
  }
  result.peak_rss_mb = peak_kb / 1024.0;
  return result;
}

const std::string& Clip() {
  static const std::string clip = MakeClip();
  return clip;
}

NetworkAlone& Network() {
  static NetworkAlone network(QM_NETWORK, first_frame);
  return network;
}

void BM_Render1080p(benchmark::State& state) {
  const int setup = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  const bool matting = std::strcmp(kSetups[setup].recognizer, "people") == 0;
  state.SetLabel(kSetups[setup].label);
  Result result;
  for (auto _ : state) {
    const std::string& clip = Clip();
    const double network_ms = matting ? NetworkMilliseconds(Network()) : 0;
    result = RenderOnce(clip, kSetups[setup], threads);
    result.network_ms = network_ms;
    state.SetIterationTime(result.render_seconds);
  }
  results[{setup, threads}] = result;
  state.counters["fps"] = result.frames / result.render_seconds;
  state.counters["peak_rss_MB"] = result.peak_rss_mb;
}
BENCHMARK(BM_Render1080p)
    ->ArgNames({"setup", "threads"})
    ->ArgsProduct({{0, 1, 2, 3}, {1, 2, 3}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void PrintTable() {
  std::printf("\n1080p end to end (%d frames, FFV1 in, ProRes 4444 out, --host ae --depth 8, %d OpenCV threads)\n",
              frame_count, cv::getNumThreads());
  std::printf("%-20s %7s %7s %9s %11s %12s %11s %15s\n", "recogniser", "threads", "fps", "ms/frame", "start-up s",
              "peak RSS MB", "network ms", "frame/network");
  for (int r = 0; r < static_cast<int>(std::size(kSetups)); ++r) {
    for (int threads = 1; threads <= kMostThreads; ++threads) {
      const auto found = results.find({r, threads});
      if (found == results.end()) continue;
      const Result& res = found->second;
      const double frame_ms = 1000 * res.render_seconds / res.frames;
      char network[32] = "";
      char ratio[32] = "";
      if (res.network_ms > 0) {
        std::snprintf(network, sizeof network, "%.0f", res.network_ms);
        std::snprintf(ratio, sizeof ratio, "%.2fx", frame_ms / res.network_ms);
      }
      std::printf("%-20s %7d %7.2f %9.0f %11.1f %12.0f %11s %15s\n", kSetups[r].label, threads,
                  res.frames / res.render_seconds, frame_ms, res.wall_seconds - res.render_seconds, res.peak_rss_mb,
                  network, ratio);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0) frame_count = std::max(1, std::atoi(argv[i + 1]));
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
