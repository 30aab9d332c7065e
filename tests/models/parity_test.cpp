// Our converted networks against the reference runtime, TensorFlow.js (wasm backend) under
// Node.js, running the published graph on the same input.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <opencv2/imgproc.hpp>

#include "coreml/MLModel.h"
#include "coreml/MLNetworkEngine.h"
#include "support.h"

// POSIX leaves this declaration to the program; it hands the child process our own environment.
extern char** environ;

using namespace models_test;
namespace fs = std::filesystem;

namespace {

// A directory for one test's exchange with the reference runner, removed with its contents even
// when an ASSERT leaves the test early. The name depends on the process id alone, so two objects
// alive at once in a process would share it, and the first one destroyed would delete the other's
// files.
class Scratch {
 public:
  Scratch() : dir_(fs::temp_directory_path() / ("qm_parity_" + std::to_string(::getpid()))) {
    fs::create_directories(dir_);
  }
  ~Scratch() { fs::remove_all(dir_); }
  fs::path file(const std::string& name) const { return dir_ / name; }

 private:
  fs::path dir_;
};

// Runs the reference runner with `arguments` (no shell); true when it exits 0.
bool runReference(const std::vector<std::string>& arguments) {
  std::vector<std::string> args = {"node", QM_TFJS_INFER, "--modules", QM_NODE_MODULES, "--backend", "wasm"};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers refer into the strings of `args`, so they are taken after the insert above,
  // which may move the strings, and `args` must stay unchanged until the spawn.
  for (auto& a : args) argv.push_back(a.data());
  // The spawned program finds the end of its arguments by this null pointer.
  argv.push_back(nullptr);
  pid_t pid;
  // Looks for node on the PATH and returns an error number on failure, so anything but 0 means no
  // child was started.
  if (posix_spawnp(&pid, "node", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  // Blocks until the child ends. A child killed by a signal has no exit code, hence the WIFEXITED
  // test before the code is read.
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Writes bare pixels, three bytes each and no header, so the size has to travel on the runner's
// command line. The converted copy is freshly allocated and continuous, which lets one write cover
// all its rows.
void writeRGB(const cv::Mat& bgr, const fs::path& file) {
  cv::Mat rgb;
  cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(rgb.data), std::streamsize(rgb.total() * 3));
}

// The size is width first, the opposite of the runner's height x width. A missing or short file
// yields an empty matrix, which callers turn into a test failure.
cv::Mat readFloats(const fs::path& file, cv::Size size) {
  cv::Mat values(size, CV_32F);
  std::ifstream in(file, std::ios::binary);
  in.read(reinterpret_cast<char*>(values.data), std::streamsize(values.total() * sizeof(float)));
  return in.gcount() == std::streamsize(values.total() * sizeof(float)) ? values : cv::Mat();
}

// Loads the model anew and predicts from the image alone, with no recurrent state among the
// features. Failures are thrown, since a function returning a value cannot use ASSERT; GoogleTest
// reports the exception as a failed test.
cv::Mat predictGrey(const std::string& folder, const std::string& input, const cv::Mat& bgr,
                    const std::string& output) {
  NSErrorRef error;
  MLModelRef model =
      MLModel::modelWithContentsOfURL(NSURL::fileURLWithPath(folder), std::make_shared<MLModelConfiguration>(), &error);
  if (!model) throw std::runtime_error(error->localizedDescription());
  auto features = std::make_shared<MLDictionaryFeatureProvider>(std::map<std::string, MLFeatureValueRef>{
      {input, MLFeatureValue::featureValueWithPixelBuffer(pixelBufferFromBGR(bgr))}});
  MLFeatureProviderRef result = model->predictionFromFeatures(*features, &error);
  if (!result) throw std::runtime_error(error->localizedDescription());
  return greyFromPixelBuffer(result->featureValueForName(output)->imageBufferValue());
}

// In fp32 every value within 1e-3 of the reference; in a reduced precision (bf16 or int8 convolutions)
// a matte within 2e-3 on average, the states only through the matte they lead to.
enum class Kind { Matte, State };
// The ASSERT returns from this function alone, so a caller carries on with its later checks after
// a failure here.
void expectClose(const char* what, const cv::Mat& ours, const cv::Mat& reference, Kind kind = Kind::Matte) {
  ASSERT_FALSE(reference.empty()) << "the reference runtime gave no output";
  const double maxDifference = cv::norm(ours, reference, cv::NORM_INF);
  // The L1 norm is the sum of absolute differences, so dividing by the number of elements gives
  // the mean for these single-channel matrices.
  const double meanDifference = cv::norm(ours, reference, cv::NORM_L1) / double(ours.total());
  std::printf("%s: max abs difference %.3g, mean %.3g (%s)\n", what, maxDifference, meanDifference,
              MLNetworkEngineInUse().c_str());
  // In a reduced precision a State passes with its differences printed but not bounded; in fp32
  // both kinds meet the strict limit.
  if (!MLNetworkEngineReducesPrecision()) {
    EXPECT_LT(maxDifference, 1e-3);
  } else if (kind == Kind::Matte) {
    EXPECT_LE(meanDifference, 2e-3);
  }
}

}  // namespace

TEST(NetworkParity, MattingModelPhaMatchesTensorFlowJs) {
  Scratch scratch;
  Letterbox box = letterbox(readPortrait("p_22fc0130"));
  writeRGB(box.image, scratch.file("src.rgb"));
  // Zero for the four states is the reference's cold start. Our side is given no state at all, so
  // the match also shows that an absent state counts as zero.
  ASSERT_TRUE(runReference({"--model", QM_TFJS_MODELS "/rvm.json", "--image",
                            "src=" + scratch.file("src.rgb").string() + ":1080x1920", "--scalar", "r1i=0", "--scalar",
                            "r2i=0", "--scalar", "r3i=0", "--scalar", "r4i=0", "--scalar", "downsample_ratio=0.25",
                            "--output", "Identity_1=" + scratch.file("pha").string()}));
  expectClose("pha", predictGrey(QM_MATTING_MODEL, "src", box.image, "pha"),
              readFloats(scratch.file("pha"), {1920, 1080}));
}

// The converted network takes its recurrent state: a frame predicted with the state the previous
// frame returned matches the reference runtime fed the same state, and the state itself agrees.
TEST(NetworkParity, MattingModelCarriesItsStateAsTensorFlowJsDoes) {
  Scratch scratch;
  const Letterbox first = letterbox(readPortrait("p_22fc0130"));
  const Letterbox second = letterbox(readPortrait("p_51c916fc"));
  writeRGB(first.image, scratch.file("first.rgb"));
  writeRGB(second.image, scratch.file("second.rgb"));
  // The reference's state is NHWC; the converted network's NCHW.
  const std::vector<std::vector<int>> shapes = {{135, 240, 16}, {68, 120, 20}, {34, 60, 40}, {17, 30, 64}};
  // The first run asks for no matte, just the states that the second run reads back from the
  // scratch files.
  std::vector<std::string> run1 = {"--model",  QM_TFJS_MODELS "/rvm.json",
                                   "--image",  "src=" + scratch.file("first.rgb").string() + ":1080x1920",
                                   "--scalar", "downsample_ratio=0.25"};
  std::vector<std::string> run2 = {
      "--model",  QM_TFJS_MODELS "/rvm.json", "--image",  "src=" + scratch.file("second.rgb").string() + ":1080x1920",
      "--scalar", "downsample_ratio=0.25",    "--output", "Identity_1=" + scratch.file("pha").string()};
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i + 1);
    const std::string state = scratch.file("r" + n).string();
    const auto& shape = shapes[static_cast<std::size_t>(i)];
    run1.insert(run1.end(),
                {"--scalar", "r" + n + "i=0", "--output", "Identity_" + std::to_string(i + 2) + "=" + state});
    run2.insert(run2.end(), {"--tensor", "r" + n + "i=" + state + ":1," + std::to_string(shape[0]) + "," +
                                             std::to_string(shape[1]) + "," + std::to_string(shape[2])});
  }
  // The order matters: the second run reads the state files this one writes.
  ASSERT_TRUE(runReference(run1));
  ASSERT_TRUE(runReference(run2));

  NSErrorRef error;
  MLModelRef model = MLModel::modelWithContentsOfURL(NSURL::fileURLWithPath(QM_MATTING_MODEL),
                                                     std::make_shared<MLModelConfiguration>(), &error);
  ASSERT_TRUE(model) << error->localizedDescription();
  std::map<std::string, MLFeatureValueRef> features = {
      {"src", MLFeatureValue::featureValueWithPixelBuffer(pixelBufferFromBGR(first.image))}};
  const MLFeatureProviderRef after_first = model->predictionFromFeatures(MLDictionaryFeatureProvider(features), &error);
  ASSERT_TRUE(after_first) << error->localizedDescription();
  // The map is reused for the second frame: the image is replaced here and the loop adds the four
  // states beside it.
  features["src"] = MLFeatureValue::featureValueWithPixelBuffer(pixelBufferFromBGR(second.image));
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i + 1);
    const MLMultiArrayRef state = after_first->featureValueForName("r" + n + "o")->multiArrayValue();
    const auto& shape = shapes[static_cast<std::size_t>(i)];
    // Pixels, then channels: for r1o 135 * 240 = 32400 and 16.
    const int sizes[] = {shape[0] * shape[1], shape[2]};
    const cv::Mat reference = readFloats(scratch.file("r" + n), {sizes[1], sizes[0]});
    ASSERT_FALSE(reference.empty()) << "r" << n;
    // Wraps the state's memory without copying. Being NCHW, it has one row per channel, 16 x 32400
    // for r1o. The reference was read with one row per pixel, 32400 x 16, so its transpose lines
    // up with ours.
    cv::Mat ours(shape[2], sizes[0], CV_32F, state->dataPointer());
    expectClose(("r" + n + "o").c_str(), ours, reference.t(), Kind::State);
    // Our own state goes back in, not the reference's, so each runtime continues from what it
    // computed itself and a drift in the state can show in the second matte.
    features["r" + n + "i"] = MLFeatureValue::featureValueWithMultiArray(state);
  }
  const MLFeatureProviderRef after_second =
      model->predictionFromFeatures(MLDictionaryFeatureProvider(features), &error);
  ASSERT_TRUE(after_second) << error->localizedDescription();
  expectClose("pha after a frame", greyFromPixelBuffer(after_second->featureValueForName("pha")->imageBufferValue()),
              readFloats(scratch.file("pha"), {1920, 1080}));
}

TEST(NetworkParity, PersonSegmentationMaskMatchesTensorFlowJs) {
  Scratch scratch;
  cv::Mat image;
  // Resized once, outside both runtimes, so that they get the same pixels and a difference in
  // scaling cannot enter the comparison.
  cv::resize(readPortrait("p_51c916fc"), image, {256, 256}, 0, 0, cv::INTER_AREA);
  writeRGB(image, scratch.file("image.rgb"));
  ASSERT_TRUE(runReference({"--model", QM_TFJS_MODELS "/selfie.json", "--image",
                            "input_1=" + scratch.file("image.rgb").string() + ":256x256", "--output",
                            "activation_10=" + scratch.file("mask").string()}));
  // The same mask goes by different names: "mask" in the converted network, "activation_10" in the
  // published graph.
  expectClose("selfie mask", predictGrey(QM_VISION_NETWORK, "input_1", image, "mask"),
              readFloats(scratch.file("mask"), {256, 256}));
}
