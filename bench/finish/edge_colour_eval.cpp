// How much of an old background's colour the keyed subject keeps in its soft edges. Each portrait
// of tests/data/portraits is put with its reference alpha over pure green (in linear light), keyed
// by `quillmatte render` (the matting network) as it comes and with --clean-edges, and compared
// with the portrait where the reference alpha is soft (0.1 < alpha < 0.9): the mean excess of green
// (the output's green less the portrait's, in 8-bit levels) and the mean absolute colour error.
//   build/bench/quillmatte_edge_colour_eval [--picture before_after.png [--portrait NAME]]
// --picture writes, for one portrait (p_22fc0130 unless named), a piece of its hair as keyed and
// with --clean-edges over dark blue, side by side and enlarged twice.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace fs = std::filesystem;

namespace {

// The effect's update check asks a closed port of this machine rather than the network.
[[maybe_unused]] const bool local_update_site = setenv("QUILLMATTE_UPDATE_BASE", "http://127.0.0.1:1", 1) == 0;

constexpr double kGreen[3] = {0, 1, 0};  // BGR, linear light

double ToLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double ToEncoded(double v) { return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }

// The portrait over green: alpha * portrait + (1 - alpha) * green, in linear light, 8-bit BGR.
cv::Mat OverGreen(const cv::Mat& portrait, const cv::Mat& alpha) {
  cv::Mat out(portrait.size(), CV_8UC3);
  for (int y = 0; y < portrait.rows; ++y) {
    for (int x = 0; x < portrait.cols; ++x) {
      const double a = alpha.at<float>(y, x);
      for (int c = 0; c < 3; ++c) {
        const double p = ToLinear(portrait.at<cv::Vec3b>(y, x)[c] / 255.0);
        out.at<cv::Vec3b>(y, x)[c] = cv::saturate_cast<uchar>(ToEncoded(a * p + (1 - a) * kGreen[c]) * 255);
      }
    }
  }
  return out;
}

bool Run(const std::vector<std::string>& arguments) {
  const pid_t child = fork();
  if (child == 0) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// `input` keyed into a 16-bit RGBA PNG, with the extra arguments; BGRA, 16 bits.
cv::Mat Keyed(const fs::path& input, const fs::path& output, const std::vector<std::string>& extra) {
  std::vector<std::string> arguments = {QM_PROGRAM,   "render", input.string(), "-o", output.string(),
                                        "--png-bits", "16"};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  if (!Run(arguments)) throw std::runtime_error("quillmatte render failed on " + input.string());
  return cv::imread(output.string(), cv::IMREAD_UNCHANGED);
}

struct EdgeScore {
  double excess_green = 0;  // 8-bit levels
  double colour_error = 0;  // 8-bit levels, mean over the three channels
  long pixels = 0;
};

EdgeScore Score(const cv::Mat& keyed, const cv::Mat& portrait, const cv::Mat& alpha) {
  EdgeScore score;
  for (int y = 0; y < keyed.rows; ++y) {
    for (int x = 0; x < keyed.cols; ++x) {
      const float a = alpha.at<float>(y, x);
      if (a <= 0.1f || a >= 0.9f) continue;
      const cv::Vec<std::uint16_t, 4> out = keyed.at<cv::Vec<std::uint16_t, 4>>(y, x);
      const cv::Vec3b truth = portrait.at<cv::Vec3b>(y, x);
      score.excess_green += out[1] / 257.0 - truth[1];
      for (int c = 0; c < 3; ++c) score.colour_error += std::abs(out[c] / 257.0 - truth[c]) / 3;
      ++score.pixels;
    }
  }
  if (score.pixels > 0) {
    score.excess_green /= static_cast<double>(score.pixels);
    score.colour_error /= static_cast<double>(score.pixels);
  }
  return score;
}

// The keyed frame over dark blue, 8-bit BGR, for the picture.
cv::Mat OverBlue(const cv::Mat& keyed) {
  cv::Mat out(keyed.size(), CV_8UC3);
  const double blue[3] = {ToLinear(0.45), ToLinear(0.18), ToLinear(0.08)};
  for (int y = 0; y < keyed.rows; ++y) {
    for (int x = 0; x < keyed.cols; ++x) {
      const cv::Vec<std::uint16_t, 4> p = keyed.at<cv::Vec<std::uint16_t, 4>>(y, x);
      const double a = p[3] / 65535.0;
      for (int c = 0; c < 3; ++c) {
        out.at<cv::Vec3b>(y, x)[c] =
            cv::saturate_cast<uchar>(ToEncoded(a * ToLinear(p[c] / 65535.0) + (1 - a) * blue[c]) * 255);
      }
    }
  }
  return out;
}

// A 240 x 180 piece of the picture centred on the first row of soft alpha (0.1 < alpha < 0.9)
// from the top: the top of the hair.
cv::Rect HairBox(const cv::Mat& alpha) {
  const cv::Mat soft = (alpha > 0.1f) & (alpha < 0.9f);
  std::vector<cv::Point> points;
  cv::findNonZero(soft, points);
  const auto top = std::min_element(points.begin(), points.end(), [](cv::Point a, cv::Point b) { return a.y < b.y; });
  const cv::Point centre = top != points.end() ? *top : cv::Point(alpha.cols / 2, alpha.rows / 2);
  const cv::Rect box(centre.x - 120, centre.y - 60, 240, 180);
  return box & cv::Rect(0, 0, alpha.cols, alpha.rows);
}

}  // namespace

int main(int argc, char** argv) {
  std::string picture;
  std::string picture_portrait = "p_22fc0130";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--picture" && i + 1 < argc) picture = argv[++i];
    if (arg == "--portrait" && i + 1 < argc) picture_portrait = argv[++i];
  }
  const fs::path portraits = QM_PORTRAITS_DIR;
  const fs::path work = fs::temp_directory_path() / ("qm_edge_colour_eval_" + std::to_string(::getpid()));
  fs::create_directories(work);
  std::vector<fs::path> images;
  for (const auto& entry : fs::directory_iterator(portraits / "images")) images.push_back(entry.path());
  std::sort(images.begin(), images.end());

  struct Mode {
    const char* title;
    std::vector<std::string> arguments;
    EdgeScore mean;
    double seconds = 0;  // wall time of its renders, start-up included
  };
  Mode modes[] = {{"as keyed", {}, {}}, {"--clean-edges (linear light)", {"--clean-edges"}, {}}};
  std::printf("| portrait | soft pixels | excess green: as keyed / cleaned | colour error: as keyed / cleaned |\n");
  std::printf("|---|---:|---:|---:|\n");
  int status = 0;
  try {
    for (const fs::path& image : images) {
      const std::string name = image.stem().string();
      const cv::Mat portrait = cv::imread(image.string(), cv::IMREAD_COLOR);
      cv::Mat alpha = cv::imread((portraits / "reference_alpha" / (name + ".png")).string(), cv::IMREAD_GRAYSCALE);
      alpha.convertTo(alpha, CV_32F, 1 / 255.0);
      const fs::path input = work / (name + "_over_green.png");
      cv::imwrite(input.string(), OverGreen(portrait, alpha));
      std::vector<cv::Mat> keyed;
      std::vector<EdgeScore> scores;
      for (Mode& mode : modes) {
        const auto start = std::chrono::steady_clock::now();
        keyed.push_back(Keyed(input, work / (name + "_" + std::to_string(keyed.size()) + ".png"), mode.arguments));
        mode.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        scores.push_back(Score(keyed.back(), portrait, alpha));
        mode.mean.excess_green += scores.back().excess_green / static_cast<double>(images.size());
        mode.mean.colour_error += scores.back().colour_error / static_cast<double>(images.size());
      }
      std::printf("| %s | %ld | %.1f / %.1f | %.1f / %.1f |\n", name.c_str(), scores[0].pixels, scores[0].excess_green,
                  scores[1].excess_green, scores[0].colour_error, scores[1].colour_error);
      if (!picture.empty() && name == picture_portrait) {
        const cv::Rect box = HairBox(alpha);
        cv::Mat sheet;
        cv::hconcat(OverBlue(keyed[0])(box), OverBlue(keyed[1])(box), sheet);
        cv::resize(sheet, sheet, {}, 2, 2, cv::INTER_NEAREST);
        cv::imwrite(picture, sheet);
      }
    }
    std::printf("| **mean** | | **%.1f / %.1f** | **%.1f / %.1f** |\n\n", modes[0].mean.excess_green,
                modes[1].mean.excess_green, modes[0].mean.colour_error, modes[1].mean.colour_error);
    for (const Mode& mode : modes) {
      std::printf("%s: %.2f s for %zu renders\n", mode.title, mode.seconds, images.size());
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quillmatte_edge_colour_eval: %s\n", error.what());
    status = 1;
  }
  fs::remove_all(work);
  return status;
}
