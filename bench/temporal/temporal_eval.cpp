// Temporal memory measured through the host's own render job:
//  1. clips with a known alpha (the portraits of tests/data/portraits over a panned still, a street
//     with people walking, and a tree in the wind) keyed with the memory off and on, scored by MAD,
//     MSE and dtSSD per clip and on average;
//  2. how far a range render with K frames of pre-roll lands from the whole render, for several K,
//     on the demo clip and on a composite with a moving background.
//   ninja -C build quillmatte_temporal_eval && build/bench/quillmatte_temporal_eval
//     [--frames N] [--portraits N] [--only scores|preroll]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "EvalClips.h"
#include "MatteScores.h"
#include "cli/Session.h"
#include "render/EditorRenderer.h"
#include "render/EffectControls.h"
#include "render/RenderJob.h"
#include "render/WorldLayouts.h"
#include "video/VideoIO.h"

using namespace qm;

namespace fs = std::filesystem;
using namespace temporal_eval;

namespace {

// A scratch folder removed with everything in it when the object goes.
class WorkFolder {
 public:
  WorkFolder() : path_(fs::temp_directory_path() / ("qm_temporal_eval_" + std::to_string(::getpid()))) {
    fs::create_directories(path_);
  }
  ~WorkFolder() { fs::remove_all(path_); }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The effect's update check asks a closed port of this machine rather than the network.
[[maybe_unused]] const bool local_update_site = setenv("QUILLMATTE_UPDATE_BASE", "http://127.0.0.1:1", 1) == 0;

constexpr int kRangeFirst = 25;  // the range of the pre-roll table: the demo clip's last 5 frames
constexpr int kRangeLast = 29;
constexpr int kPrerolls[] = {0, 1, 2, 4, 8, 12, 16, 20};

struct Options {
  int frames = 20;
  int portraits = 12;
  std::string only;
};

Options Parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--benchmark", 0) == 0) continue;  // scripts/bench.sh passes these to every program
    if (i + 1 >= argc) throw std::runtime_error("option " + arg + " needs a value");
    if (arg == "--frames") {
      options.frames = std::max(2, std::atoi(argv[++i]));
    } else if (arg == "--portraits") {
      options.portraits = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--only") {
      options.only = argv[++i];
    } else {
      throw std::runtime_error("unknown option " + arg);
    }
  }
  return options;
}

// The CPU's vector extensions the kernels and the network may use.
std::string VectorExtensions() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  std::string model;
  std::set<std::string> flags;
  while (std::getline(cpuinfo, line)) {
    if (model.empty() && line.rfind("model name", 0) == 0) model = line.substr(line.find(':') + 2);
    if (line.rfind("flags", 0) == 0) {
      std::istringstream words(line.substr(line.find(':') + 1));
      for (std::string word; words >> word;) flags.insert(word);
      break;
    }
  }
  std::string found;
  for (const char* name : {"sse4_2", "avx", "avx2", "fma", "avx512f", "avx512bw", "avx512vl", "avx512_vnni"}) {
    if (flags.count(name) != 0) found += std::string(found.empty() ? "" : " ") + name;
  }
  return model + " (" + found + ")";
}

// The frames as a PNG sequence clip_NNN.png in `folder`; its pattern.
std::string WriteClip(const fs::path& folder, const std::vector<cv::Mat>& frames) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "clip_%03zu.png", i);
    if (!cv::imwrite((folder / name).string(), frames[i]))
      throw std::runtime_error("cannot write " + std::string(name));
  }
  return (folder / "clip_%03d.png").string();
}

// The grey mattes (their red channel, 0..1) of the PNG files in `folder`, in frame order.
std::vector<cv::Mat> ReadMattes(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<cv::Mat> mattes;
  for (const fs::path& file : files) {
    cv::Mat matte;
    cv::extractChannel(cv::imread(file.string(), cv::IMREAD_ANYDEPTH | cv::IMREAD_COLOR), matte, 2);
    matte.convertTo(matte, CV_32F, 1 / 65535.0);
    mattes.push_back(matte);
  }
  return mattes;
}

class Keyer {
 public:
  Keyer(Session& session, fs::path work) : session_(session), work_(std::move(work)) {}

  // The mattes of `clip` keyed by the model, with the memory on or off, frames `range` (all when
  // absent) with `preroll` frames of pre-roll.
  std::vector<cv::Mat> Mattes(const std::string& clip, bool memory,
                              std::optional<qm::video::FrameRange> range = std::nullopt, int preroll = 0) {
    ControlValues controls;
    controls[kShowMaskOnlyControl] = 1;
    controls[kTemporalMemoryControl] = memory ? 1 : 0;
    SetControls(session_.effect(), controls);
    EditorRenderer renderer(session_.effect(), LayoutNamed("ae8").pixel_format);
    const fs::path folder = work_ / "mattes";
    fs::remove_all(folder);
    fs::create_directories(folder);
    RenderJobOptions job;
    job.input = clip;
    job.output = (folder / "matte_%03d.png").string();
    job.frames = range;
    job.threads = 2;
    job.png_bits = 16;
    job.preroll = preroll;
    RunRenderJob(
        renderer, job, [](const RenderProgress&) {}, [] {});
    return ReadMattes(folder);
  }

 private:
  Session& session_;
  fs::path work_;
};

void ScoreTable(FILE* out, Keyer& keyer, const fs::path& work, const Options& options) {
  const std::string samples = QM_OPENCV_SAMPLES;
  const std::vector<Background> backgrounds = {
      PannedStill("pan", samples + "/building.jpg", options.frames, 6),
      VideoFrames("street", samples + "/vtest.avi", 100, options.frames),
      VideoFrames("tree", samples + "/tree.avi", 0, options.frames),
  };
  std::vector<std::string> portraits;
  for (const auto& entry : fs::directory_iterator(std::string(QM_PORTRAITS_DIR) + "/images")) {
    portraits.push_back(entry.path().stem().string());
  }
  std::sort(portraits.begin(), portraits.end());
  portraits.resize(std::min<std::size_t>(portraits.size(), static_cast<std::size_t>(options.portraits)));

  std::fprintf(out, "\nMatte against the true alpha, %d frames of %d x %d a clip (MAD and MSE x 1e-3, dtSSD x 1e-2)\n",
               options.frames, kWidth, kHeight);
  std::fprintf(out, "%-22s %9s %9s %9s   %9s %9s %9s\n", "clip", "MAD off", "MSE off", "dtSSD off", "MAD on", "MSE on",
               "dtSSD on");
  std::vector<MatteScores> off_scores;
  std::vector<MatteScores> on_scores;
  for (std::size_t i = 0; i < portraits.size(); ++i) {
    const EvalClip clip = Composite(QM_PORTRAITS_DIR, portraits[i], backgrounds[i % backgrounds.size()]);
    const std::string path = WriteClip(work / "clip", clip.frames);
    off_scores.push_back(Score(keyer.Mattes(path, false), clip.truth));
    on_scores.push_back(Score(keyer.Mattes(path, true), clip.truth));
    const MatteScores& off = off_scores.back();
    const MatteScores& on = on_scores.back();
    std::fprintf(out, "%-22s %9.2f %9.2f %9.2f   %9.2f %9.2f %9.2f\n", clip.name.c_str(), off.mad * 1e3, off.mse * 1e3,
                 off.dtssd * 1e2, on.mad * 1e3, on.mse * 1e3, on.dtssd * 1e2);
    std::fflush(out);
  }
  const MatteScores off = Mean(off_scores);
  const MatteScores on = Mean(on_scores);
  std::fprintf(out, "%-22s %9.2f %9.2f %9.2f   %9.2f %9.2f %9.2f\n", "mean", off.mad * 1e3, off.mse * 1e3,
               off.dtssd * 1e2, on.mad * 1e3, on.mse * 1e3, on.dtssd * 1e2);
}

// Per frame of the range, the mean absolute difference of the range's matte from the whole
// render's; the mean and the largest over the range, and the largest pixel difference.
void PrerollRows(FILE* out, Keyer& keyer, const std::string& name, const std::string& clip) {
  const std::vector<cv::Mat> whole = keyer.Mattes(clip, true, qm::video::FrameRange{0, kRangeLast});
  for (const int preroll : kPrerolls) {
    const std::vector<cv::Mat> range =
        keyer.Mattes(clip, true, qm::video::FrameRange{kRangeFirst, kRangeLast}, preroll);
    double mean = 0;
    double worst = 0;
    double pixel = 0;
    for (std::size_t i = 0; i < range.size(); ++i) {
      const cv::Mat& reference = whole[kRangeFirst + i];
      const double difference = cv::norm(range[i], reference, cv::NORM_L1) / double(reference.total());
      mean += difference / double(range.size());
      worst = std::max(worst, difference);
      pixel = std::max(pixel, cv::norm(range[i], reference, cv::NORM_INF));
    }
    std::fprintf(out, "%-22s %3d %14.3f %14.3f %12.3f\n", name.c_str(), preroll, mean * 1e3, worst * 1e3, pixel);
    std::fflush(out);
  }
}

void PrerollTable(FILE* out, Keyer& keyer, const fs::path& work) {
  const Background street = VideoFrames("street", std::string(QM_OPENCV_SAMPLES) + "/vtest.avi", 100, kRangeLast + 1);
  const std::string moving = WriteClip(work / "moving", Composite(QM_PORTRAITS_DIR, "p_09ba26b4", street).frames);

  std::fprintf(out,
               "\nRange %d-%d with K frames of pre-roll against the whole render, memory on "
               "(matte difference per frame: mean absolute x 1e-3, mean and worst frame; largest pixel, 0..1)\n",
               kRangeFirst, kRangeLast);
  std::fprintf(out, "%-22s %3s %14s %14s %12s\n", "clip", "K", "mean frame", "worst frame", "worst pixel");
  PrerollRows(out, keyer, "demo clip", QM_DEMO_CLIP);
  PrerollRows(out, keyer, "p_09ba26b4/street", moving);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options options = Parse(argc, argv);
    SessionOptions session_options;
    session_options.plugin = QM_BUNDLE;
    Session session(session_options);
    FILE* out = session.out();
    const WorkFolder work;
    Keyer keyer(session, work.path());
    std::fprintf(out, "CPU: %s\n", VectorExtensions().c_str());
    if (options.only.empty() || options.only == "scores") ScoreTable(out, keyer, work.path(), options);
    if (options.only.empty() || options.only == "preroll") PrerollTable(out, keyer, work.path());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillmatte_temporal_eval: %s\n", e.what());
    return 1;
  }
}
