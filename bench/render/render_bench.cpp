// Whole 1080p frames through the host, as a user renders them: `quillmatte render` of a 1920 x 1080
// clip (a camera panning over a portrait) into ProRes 4444, with each recogniser (the matting
// network with its memory on and off) on 1 to 3 threads, from two inputs: H.264 8-bit 4:2:0 as a
// camera or phone records it, and lossless 16-bit RGBA FFV1, whose decoding alone costs about as much
// CPU as the network. Each render is its own process, so its peak resident memory is its own. A frame
// is timed as the render goes, from its first progress line (after the first frame) to its summary
// line; start-up (loading the bundle and the network, indexing the input, the network's first run)
// is the rest of the process. Before and after each render of the matting network, the network
// alone runs here through OpenCV dnn on the bundle's network file, so that the ratio of a frame to
// the network is taken under the same load; those renders are made three times and the one with
// the median ratio is reported (this machine's speed can change by a quarter within a minute).
// Then the matting render with the network on the default engine beside the same render with
// OpenCV's dnn forced.
//   ninja -C build quillmatte_render_bench && build/bench/quillmatte_render_bench [--frames N] [--program PATH]
// (--program: another build's quillmatte, with its bundle beside it, to compare builds.)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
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
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "network_alone.h"
#include "video/VideoIO.h"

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
constexpr int kNetworkPasses = 5;
constexpr int kMattingRounds = 3;

struct Measured {
  int frames = 0;
  double frame_ms = 0;   // each frame after the first, as the render goes
  double startup_s = 0;  // the rest of the process
  double peak_rss_mb = 0;
  double network_ms = 0;  // the network alone around the render, for the matting network
};

int frame_count = 24;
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

// VmHWM of a running process, in KB (0 once it has exited).
double HighWaterKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6);
  }
  return 0;
}

using Clock = std::chrono::steady_clock;

// What a child process did: its exit status, peak resident memory, and each line of its standard
// error with the time it came.
struct Finished {
  int status = 0;
  double peak_kb = 0;
  std::vector<std::pair<Clock::time_point, std::string>> lines;
  std::string text() const {
    std::string all;
    for (const auto& line : lines) all += line.second + "\n";
    return all;
  }
};

// Runs `text` with its standard output discarded, reading its standard error as it comes.
Finished Run(std::vector<std::string> text) {
  std::vector<char*> argv;
  for (std::string& t : text) argv.push_back(t.data());
  argv.push_back(nullptr);
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDERR_FILENO);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_ends[1]);
  if (spawned != 0) {
    close(pipe_ends[0]);
    throw std::runtime_error("cannot run " + text[0] + ": " + std::strerror(spawned));
  }
  // The child's peak resident size: the high-water mark of its own address space, read while it
  // runs (its rusage would also count this process, whose pages it shared until exec).
  Finished finished;
  std::string partial;
  pollfd err{pipe_ends[0], POLLIN, 0};
  for (;;) {
    finished.peak_kb = std::max(finished.peak_kb, HighWaterKb(child));
    if (poll(&err, 1, 20) <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(pipe_ends[0], buffer, sizeof buffer);
    if (got <= 0) break;
    const auto now = Clock::now();
    partial.append(buffer, static_cast<std::size_t>(got));
    for (std::size_t end = partial.find('\n'); end != std::string::npos; end = partial.find('\n')) {
      finished.lines.emplace_back(now, partial.substr(0, end));
      partial.erase(0, end + 1);
    }
  }
  close(pipe_ends[0]);
  if (!partial.empty()) finished.lines.emplace_back(Clock::now(), partial);
  int status = 0;
  waitpid(child, &status, 0);
  finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return finished;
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
    frame.Resize(1920, 1080);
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
    sink.Write(frame);
  }
  sink.Finish();
  const Finished ffmpeg =
      Run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", clip, "-c:v", "libx264", "-preset", "veryfast",
           "-crf", "16", "-pix_fmt", "yuv420p", "-threads", "1", (work / kInputs[0].file).string()});
  if (ffmpeg.status != 0) throw std::runtime_error("ffmpeg cannot make the H.264 clip: " + ffmpeg.text());
}

// Runs `quillmatte render` of `clip` and measures it. A frame is timed from the first progress
// line (after the first frame, which loads the network) to the summary line, in the same process.
Measured RenderOnce(const std::string& clip, const Setup& setup, int threads) {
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
  const auto start = Clock::now();
  const Finished run = Run(text);
  const double wall_seconds = std::chrono::duration<double>(Clock::now() - start).count();
  int first_done = 0, total = 0, frames = 0;
  double render_seconds = 0;
  std::optional<Clock::time_point> first_line;
  for (const auto& [at, line] : run.lines) {
    if (!first_line && std::sscanf(line.c_str(), "progress: %*d%% (%d/%d frames)", &first_done, &total) == 2)
      first_line = at;
    if (std::sscanf(line.c_str(), "rendered %d frames in %lf s", &frames, &render_seconds) == 2 && first_line &&
        frames > first_done) {
      Measured measured;
      measured.frames = frames;
      measured.frame_ms = 1000 * std::chrono::duration<double>(at - *first_line).count() / (frames - first_done);
      measured.startup_s = wall_seconds - frames * measured.frame_ms / 1000;
      measured.peak_rss_mb = run.peak_kb / 1024.0;
      return measured;
    }
  }
  throw std::runtime_error(run.status != 0 ? "quillmatte render failed: " + run.text()
                                           : "too few frames to time a frame after the first: use more --frames");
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
    if (!matting) {
      measured = RenderOnce(clip, kSetups[setup], threads);
    } else {
      // The network alone just before and just after each render, so that a change of the
      // machine's speed during the render shows in both sides of the ratio; of a few such
      // rounds, the one with the median ratio.
      std::vector<Measured> rounds;
      for (int round = 0; round < kMattingRounds; ++round) {
        const double before_ms = NetworkMilliseconds(Network());
        Measured once = RenderOnce(clip, kSetups[setup], threads);
        once.network_ms = (before_ms + NetworkMilliseconds(Network())) / 2;
        rounds.push_back(once);
      }
      std::nth_element(
          rounds.begin(), rounds.begin() + kMattingRounds / 2, rounds.end(),
          [](const Measured& a, const Measured& b) { return a.frame_ms / a.network_ms < b.frame_ms / b.network_ms; });
      measured = rounds[kMattingRounds / 2];
    }
    state.SetIterationTime(measured.frame_ms / 1000);
  }
  results[{input, setup, threads}] = measured;
  state.counters["fps"] = 1000 / measured.frame_ms;
  state.counters["peak_rss_MB"] = measured.peak_rss_mb;
}
BENCHMARK(BM_Render1080p)
    ->ArgNames({"input", "setup", "threads"})
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3}, {1, 2, 3}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same render (H.264, the matting network with its memory on, one thread) with the
// network on the default engine, on OpenCV's dnn (QUILLMATTE_NETWORK_ENGINE=opencv) and on the
// oneDNN engine at each precision this CPU runs (QUILLMATTE_NETWORK_PRECISION), in turns, the
// median of a few of each; ratios against OpenCV's.
struct EngineSetting {
  const char* label;
  const char* variable;  // set for the render; null: the default
  const char* value;
  bool runs;  // whether this CPU has the extension the setting needs
};

std::vector<EngineSetting> EngineSettings() {
  __builtin_cpu_init();
  const bool vnni = __builtin_cpu_supports("avx512vnni") || __builtin_cpu_supports("avxvnni");
  const std::vector<EngineSetting> all = {
      {"opencv", "QUILLMATTE_NETWORK_ENGINE", "opencv", true},
      {"default", nullptr, nullptr, true},
      {"fp32", "QUILLMATTE_NETWORK_PRECISION", "fp32", true},
      {"bf16", "QUILLMATTE_NETWORK_PRECISION", "bf16", bool(__builtin_cpu_supports("avx512bf16"))},
      {"int8", "QUILLMATTE_NETWORK_PRECISION", "int8", vnni}};
  std::vector<EngineSetting> settings;
  for (const EngineSetting& setting : all) {
    if (setting.runs) settings.push_back(setting);
  }
  return settings;
}

std::vector<std::pair<std::string, Measured>> engine_results;  // the first is OpenCV's

void BM_RenderEngines(benchmark::State& state) {
  const std::vector<EngineSetting> settings = EngineSettings();
  std::vector<std::vector<Measured>> rounds(settings.size());
  for (auto _ : state) {
    for (int round = 0; round < kMattingRounds; ++round) {
      for (std::size_t i = 0; i < settings.size(); ++i) {
        if (settings[i].variable) setenv(settings[i].variable, settings[i].value, 1);
        rounds[i].push_back(RenderOnce(Clip(0), kSetups[0], 1));
        if (settings[i].variable) unsetenv(settings[i].variable);
      }
    }
  }
  engine_results.clear();
  for (std::size_t i = 0; i < settings.size(); ++i) {
    std::sort(rounds[i].begin(), rounds[i].end(),
              [](const Measured& a, const Measured& b) { return a.frame_ms < b.frame_ms; });
    engine_results.emplace_back(settings[i].label, rounds[i][kMattingRounds / 2]);
  }
  state.counters["default/opencv"] = engine_results[1].second.frame_ms / engine_results[0].second.frame_ms;
}
BENCHMARK(BM_RenderEngines)->Iterations(1)->Unit(benchmark::kMillisecond);

void PrintEngineTable() {
  if (engine_results.empty()) return;
  std::printf(
      "\n1080p end to end by network engine (H.264, people with memory on, 1 thread, %d frames; the median of\n"
      "%d renders each, taken in turns); against OpenCV forced: ms/frame, start-up and peak memory\n",
      frame_count, kMattingRounds);
  std::printf("%-10s %7s %9s %11s %12s %9s %10s %9s\n", "engine", "fps", "ms/frame", "start-up s", "peak RSS MB",
              "ratio", "start-up", "memory");
  const Measured& reference = engine_results.front().second;
  for (const auto& [label, m] : engine_results) {
    std::printf("%-10s %7.2f %9.0f %11.1f %12.0f %9.2f %+9.1fs %8.2fx\n", label.c_str(), 1000 / m.frame_ms, m.frame_ms,
                m.startup_s, m.peak_rss_mb, m.frame_ms / reference.frame_ms, m.startup_s - reference.startup_s,
                m.peak_rss_mb / reference.peak_rss_mb);
  }
}

void PrintTable() {
  std::printf(
      "\n1080p end to end (%d frames, ProRes 4444 out, --host ae --depth 8, %d OpenCV threads); a frame is\n"
      "timed from the first progress line to the end, start-up is the rest of the process\n",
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
                threads, 1000 / m.frame_ms, m.frame_ms, m.startup_s, m.peak_rss_mb, network, ratio);
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0) frame_count = std::max(2, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--program") == 0) program = argv[i + 1];
  }
  benchmark::Initialize(&argc, argv);
  work = std::filesystem::temp_directory_path() / ("qm_render_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(work);
  int status = 0;
  try {
    benchmark::RunSpecifiedBenchmarks();
    if (!results.empty()) PrintTable();
    PrintEngineTable();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quillmatte_render_bench: %s\n", error.what());
    status = 1;
  }
  benchmark::Shutdown();
  std::filesystem::remove_all(work);
  return status;
}
